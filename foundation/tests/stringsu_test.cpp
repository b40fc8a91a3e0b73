#include "foundation/stringsu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

TEST(TextHelpers, SearchingAndCounting) {
    EXPECT_EQ(CountSubStr(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(CountSubStr(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPosOf(QStringLiteral("ab"), QStringLiteral("ab ab")), 4);
    EXPECT_EQ(LastPosOf(QStringLiteral("x"), QStringLiteral("ab")), 0);

    struct Case {
        const char* Text;
        const char* Sub;
        int Offset;
        int Expected;
    };
    // "abcabc": an occurrence must end at or before Offset.
    const QList<Case> Before = {
        {"abcabc", "abc", 6, 4},
        {"abcabc", "abc", 5, 1},
        {"abcabc", "abc", 3, 1},
        {"abcabc", "abc", 2, 0},
        {"abcabc", "", 6, 0},
        {"abcabc", "abc", 100, 4},
        // One character just past Offset is not within it.
        {"ab<", "<", 2, 0},
        {"<a<", "<", 2, 1},
        {"<", "<", 0, 0},
    };
    for (const Case& C : Before)
        EXPECT_EQ(LastPosBefore(QLatin1String(C.Text), QLatin1String(C.Sub), C.Offset), C.Expected)
            << C.Offset;
    const QList<Case> From = {
        {"abcabc", "abc", 1, 1}, {"abcabc", "abc", 2, 4}, {"abcabc", "abc", -5, 1},
        {"abcabc", "abc", 5, 0}, {"abcabc", "", 1, 0},
    };
    for (const Case& C : From)
        EXPECT_EQ(TextPosFrom(QLatin1String(C.Text), QLatin1String(C.Sub), C.Offset), C.Expected)
            << C.Offset;

    EXPECT_EQ(LeadingWordChars(QStringLiteral(" \t x ")), QStringLiteral(" \t "));
    EXPECT_EQ(LeadingWordChars(QStringLiteral("x ")), QString());
    EXPECT_EQ(ReverseText(QStringLiteral("ab😀c")), QStringLiteral("c😀ba"));
}

TEST(TextHelpers, SplittingJoiningSorting) {
    EXPECT_EQ(SplitByChar(QStringLiteral("a,,b,"), u','), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitByChar(QStringLiteral(",a"), u','), QStringList({"", "a"}));
    EXPECT_TRUE(SplitByChar(QString(), u',').isEmpty());
    EXPECT_EQ(SplitByString(QStringLiteral("a::b::"), QStringLiteral("::")),
              QStringList({"a", "b", ""}));
    EXPECT_EQ(JoinStringArray({"a", "b"}, QStringLiteral(", ")), QStringLiteral("a, b"));
    EXPECT_EQ(JoinStringArray({}, QStringLiteral(", ")), QString());
    EXPECT_TRUE(InStringArray({"a", "B"}, QStringLiteral("B")));
    EXPECT_FALSE(InStringArray({"a", "B"}, QStringLiteral("b")));

    QStringList L = {"delta", "Alpha", "charlie", "Bravo", "alpha2"};
    SortStringArray(L, 0, int(L.size()) - 1);
    EXPECT_EQ(L, QStringList({"Alpha", "alpha2", "Bravo", "charlie", "delta"}));
    QStringList Part = {"z", "c", "b", "a"};
    SortStringArray(Part, 1, 2);
    EXPECT_EQ(Part, QStringList({"z", "b", "c", "a"}));
    SortStringArray(Part, 0, -1);
    EXPECT_EQ(Part, QStringList({"z", "b", "c", "a"}));
    QStringList List = {"b", "A", "c"};
    SortStringListNoCase(List, 0, 2);
    EXPECT_EQ(List, QStringList({"A", "b", "c"}));

    // Orders that defeat a middle pivot still sort in n log n comparisons.
    const int N = 200000;
    QStringList Pipe;
    for (int I = 0; I < N / 2; ++I)
        Pipe << QString::asprintf("K%07d", I);
    for (int I = N / 2; I > 0; --I)
        Pipe << QString::asprintf("k%07d", I);
    Pipe << QStringLiteral("k0000000");
    const qint64 Before = StringSortComparisons();
    SortStringArray(Pipe, 0, int(Pipe.size()) - 1);
    // A few times n log2 n (about 3.5 million here); quadratic work would be billions.
    EXPECT_LE(StringSortComparisons() - Before, 8LL * N * std::bit_width(unsigned(N)));
    ASSERT_EQ(Pipe.size(), N + 1);
    for (int I = 0; I < N; I += 2) // every key but the largest is there twice
        EXPECT_EQ(Pipe[I].toLower(), Pipe[I + 1].toLower()) << I;
    EXPECT_TRUE(std::is_sorted(Pipe.begin(), Pipe.end(), [](const QString& A, const QString& B) {
        return A.toLower() < B.toLower();
    }));

    const std::bitset<256> Set = BuildCaselessCharSet();
    EXPECT_TRUE(Set.test('a'));
    EXPECT_TRUE(Set.test('5'));
    EXPECT_TRUE(Set.test(0x16)); // low byte of "Ж" (U+0416)
}

TEST(TextHelpers, ScrambleTextIsItsOwnInverse) {
    const QList<QString> Texts = {
        QString(),
        QStringLiteral("secret"),
        QStringLiteral("пароль 😀 中文"),
        QStringLiteral("with=equals and spaces"),
    };
    for (const QString& T : Texts) {
        const QString S = ScrambleText(T);
        if (!T.isEmpty()) {
            EXPECT_NE(S, T);
        }
        EXPECT_EQ(ScrambleText(S), T);
        // Printable ASCII stays printable: stored passwords never hold line breaks.
        for (QChar C : S)
            EXPECT_FALSE(C == u'\r' || C == u'\n');
    }
}

TEST(TextHelpers, Snippets) {
    struct Case {
        QString Text;
        int Offset;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral("one\r\ntwo three\r\nfour"), 8, QStringLiteral("two three")},
        {QStringLiteral("one\ntwo three\nfour"), 7, QStringLiteral("two three")},
        {QStringLiteral("two three"), 3, QStringLiteral("...two three...")},
        {QStringLiteral("one\rtwo"), 6, QStringLiteral("two...")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(LineSnippetAt(C.Text, C.Offset), C.Expected) << C.Text.toStdString();

    // Before a match (Mode 1) and after it (Mode 0), on every line-break style.
    EXPECT_EQ(TrimToLine(QStringLiteral("x\r\nab "), 6, false, false, 1), QStringLiteral("ab "));
    EXPECT_EQ(TrimToLine(QStringLiteral("x\nab "), 5, false, false, 1), QStringLiteral("ab "));
    EXPECT_EQ(TrimToLine(QStringLiteral("x\rab "), 5, false, false, 1), QStringLiteral("ab "));
    EXPECT_EQ(TrimToLine(QStringLiteral("ab "), 3, false, false, 1), QStringLiteral("...ab "));
    EXPECT_EQ(TrimToLine(QStringLiteral("ab "), 3, true, false, 1), QStringLiteral("ab "));
    EXPECT_EQ(TrimToLine(QStringLiteral(" cd\r\nx"), 0, false, false, 0), QStringLiteral(" cd"));
    EXPECT_EQ(TrimToLine(QStringLiteral(" cd\nx"), 0, false, false, 0), QStringLiteral(" cd"));
    EXPECT_EQ(TrimToLine(QStringLiteral(" cd"), 0, false, false, 0), QStringLiteral(" cd..."));
    EXPECT_EQ(TrimToLine(QStringLiteral(" cd"), 0, false, true, 0), QStringLiteral(" cd"));
    EXPECT_EQ(TrimToLine(QString(), 0, false, false, 0), QString());
}

TEST(TextHelpers, TagCase) {
    struct Case {
        const char* Name;
        QString Text;
        bool Upper;
        bool NamesOnly;
        QString Expected;
    };
    const QList<Case> Cases = {
        {"names and attributes", QStringLiteral("<A HREF=\"Index.HTML\" Class='Big'>Link</A>"),
         false, false, QStringLiteral("<a href=\"Index.HTML\" class='Big'>Link</a>")},
        {"bare value kept", QStringLiteral("<IMG SRC=Photo.JPG ALT=\"x\">"), false, false,
         QStringLiteral("<img src=Photo.JPG alt=\"x\">")},
        {"names only", QStringLiteral("<div Class=\"A\">"), true, true,
         QStringLiteral("<DIV Class=\"A\">")},
        {"names only, line break after name", QStringLiteral("<div\nclass=\"A\">"), true, true,
         QStringLiteral("<DIV\nclass=\"A\">")},
        {"server blocks and comments", QStringLiteral("<?php Echo $X; ?><% Y %><!-- <B> -->"), true,
         false, QStringLiteral("<?php Echo $X; ?><% Y %><!-- <B> -->")},
        {"script body kept",
         QStringLiteral(
             "<Script type=\"text/javascript\">if (a<b && c>d) { x = '<B>'; }</SCRIPT><B>"),
         false, false,
         QStringLiteral(
             "<script type=\"text/javascript\">if (a<b && c>d) { x = '<B>'; }</script><b>")},
        // A file that opens a block at its very start and never closes it (PHP without "?>").
        {"unclosed php block", QStringLiteral("<?php echo '<B>'; $x = \"<I Class=A>\";"), false,
         false, QStringLiteral("<?php echo '<B>'; $x = \"<I Class=A>\";")},
        {"unclosed asp block", QStringLiteral("<% Response.Write(\"<B>\")"), false, false,
         QStringLiteral("<% Response.Write(\"<B>\")")},
        {"unclosed comment", QStringLiteral("<!-- <B>old</B>"), false, false,
         QStringLiteral("<!-- <B>old</B>")},
        {"unclosed block after a tag", QStringLiteral("<P><?php echo '<B>';"), false, false,
         QStringLiteral("<p><?php echo '<B>';")},
        {"unclosed tag runs to the end", QStringLiteral("text <B"), false, false,
         QStringLiteral("text <b")},
        {"upper", QStringLiteral("<br clear=\"all\"/>"), true, false,
         QStringLiteral("<BR CLEAR=\"all\"/>")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ChangeTagCase(C.Text, C.Upper, C.NamesOnly), C.Expected) << C.Name;

    EXPECT_EQ(LowerCaseTagNames(QStringLiteral("<TD NOWRAP>")), QStringLiteral("<td nowrap>"));
    EXPECT_EQ(UpperCaseTagNames(QStringLiteral("<% x %>")), QStringLiteral("<% x %>"));
    EXPECT_EQ(LowerCaseTagName(QStringLiteral("<TD NOWRAP>")), QStringLiteral("<td NOWRAP>"));
    EXPECT_EQ(UpperCaseTagName(QStringLiteral("<td>")), QStringLiteral("<TD>"));
}

TEST(TextHelpers, AttributesAndEscaping) {
    QString Tag = QStringLiteral("<img");
    AddAttr(Tag, QStringLiteral("src"), QStringLiteral("a.png"));
    AddAttrIfSet(Tag, QStringLiteral("alt"), QString());
    AddAttrIfSet(Tag, QStringLiteral("id"), QStringLiteral("i"));
    CloseTag(Tag, true);
    EXPECT_EQ(Tag, QStringLiteral("<img src=\"a.png\" id=\"i\" />"));
    QString P = QStringLiteral("<p");
    QString S;
    AddAttrTo(P, S, false, QStringLiteral("a"), QStringLiteral("1"));
    AddAttrTo(P, S, true, QStringLiteral("b"), QStringLiteral("2"));
    AddAttrTo(P, S, false, QStringLiteral("c"), QString());
    CloseTag(P, false);
    EXPECT_EQ(P, QStringLiteral("<p a=\"1\">"));
    EXPECT_EQ(S, QStringLiteral(" b=\"2\" c=\"\""));

    struct Pop {
        QString Name;
        QString Value;
    };
    QString List = QStringLiteral("a=1\r\nb=x=y\r\nflag\r\n=orphan\r\nlast=1");
    const QList<Pop> Expected = {
        {"a", "1"}, {"b", "x=y"}, {"flag", ""}, {"*unknown*", "orphan"}, {"", ""}};
    for (const Pop& E : Expected) {
        QString Name = QStringLiteral("junk");
        QString Value = QStringLiteral("junk");
        PopAttribute(List, Name, Value);
        EXPECT_EQ(Name, E.Name);
        EXPECT_EQ(Value, E.Value);
    }
    EXPECT_EQ(List, QStringLiteral("last=1"));

    EXPECT_EQ(EscapePhpString(QStringLiteral("a\\b \"c\" $d")),
              QStringLiteral("a\\\\b \\\"c\\\" \\$d"));
}

TEST(TextHelpers, HtmlColors) {
    struct Case {
        const char* Text;
        int Expected;
    };
    // Of a colour with alpha ("#RRGGBBAA") the first six digits are the colour.
    const QList<Case> Cases = {
        {"#FF0000", 0x0000FF},   {"00ff00", 0x00FF00},  {"#0000Ff", 0xFF0000},
        {"#abc", 0xCCBBAA},      {"abc", 0xCCBBAA},     {"", 0xFFFFFF},
        {"#", 0xFFFFFF},         {"#12345g", 0xFFFFFF}, {"#12345", 0xFFFFFF},
        {"0x1234", 0xFFFFFF},    {"+12345", 0xFFFFFF},  {"#1122", 0xFFFFFF},
        {"#11223380", 0x332211}, {"1122338", 0x332211},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HtmlColorToColor(QLatin1String(C.Text)), C.Expected) << C.Text;
}

TEST(TextHelpers, NumericFields) {
    struct Case {
        const char* Text;
        const char* Number;
        const char* Unit;
        bool Numeric;
    };
    const QList<Case> Cases = {
        {"12px", "12", "px", false}, {"-5", "-5", "", true}, {"1.5em", "15", "em", false},
        {"auto", "", "auto", false}, {"", "", "", true},     {"1-2", "12", "-2", true},
        {"-.5 %", "-5", "%", false},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(ExtractNumber(QLatin1String(C.Text)), QLatin1String(C.Number)) << C.Text;
        EXPECT_EQ(ExtractUnit(QLatin1String(C.Text)), QLatin1String(C.Unit)) << C.Text;
        EXPECT_EQ(IsNumeric(QLatin1String(C.Text)), C.Numeric) << C.Text;
    }

    const QString Filter = QStringLiteral("PHP|*.php;*.inc|Styles|*.css|Scripts|*.js;*.mjs|All|*");
    EXPECT_EQ(FilterIndexOf(QStringLiteral("js"), Filter), 3);
    EXPECT_EQ(FilterIndexOf(QStringLiteral("css"), Filter), 2);
    EXPECT_EQ(FilterIndexOf(QStringLiteral("xyz"), Filter), 1);
    EXPECT_EQ(FilterIndexOf(QString(), Filter), 4);
    EXPECT_EQ(FilterIndexOf(QString(), QStringLiteral("A|*.a|B|*.b")), 2);
}

TEST(TextHelpers, TextPoints) {
    const QPoint A(5, 1);
    const QPoint B(2, 3);
    const QPoint C(7, 1);
    QPoint R;
    MinTextPoint(A, B, R);
    EXPECT_EQ(R, A);
    MinTextPoint(B, A, R);
    EXPECT_EQ(R, A);
    MaxTextPoint(A, C, R);
    EXPECT_EQ(R, C);
    const QPoint A2(5, 1);
    EXPECT_TRUE(TextPointLess(B, A));
    EXPECT_TRUE(TextPointLess(C, A));
    EXPECT_FALSE(TextPointLess(A, C));
    EXPECT_FALSE(TextPointLess(A, A2));
    EXPECT_TRUE(SameTextPoint(A, A2));
    EXPECT_TRUE(IsValidTextPoint(QPoint(0, 0)));
    EXPECT_FALSE(IsValidTextPoint(QPoint(-1, 0)));
    EXPECT_FALSE(IsValidTextPoint(QPoint(0, -1)));
}
