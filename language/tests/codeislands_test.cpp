// The steps over code islands, quoted texts, comments, tags, attribute values and argument
// lists, and the sorting and de-duplication of item lists.
//
// In the tables "^" marks where the position must end (it is taken out of the text before the
// step runs). Every row runs three times, with its line breaks written as LF, CR LF and CR: the
// steps must treat them alike.
#include "language/codeislands.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Text with the "^" taken out, and the 1-based position it marked.
struct TMarked {
    QString Text;
    int Caret = 0;
};

TMarked Marked(const QString& Source, const QString& LineBreak) {
    QString text = Source;
    text.replace(QStringLiteral("\n"), LineBreak);
    const qsizetype caret = text.indexOf(u'^');
    if (caret >= 0)
        text.remove(caret, 1);
    return {text, int(caret) + 1};
}

const QStringList& LineBreaks() {
    static const QStringList breaks{QStringLiteral("\n"), QStringLiteral("\r\n"),
                                    QStringLiteral("\r")};
    return breaks;
}

std::string Shown(const QString& Text) {
    QString s = Text;
    s.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return s.toStdString();
}

struct TStepCase {
    const char* Source; // "^" where the position ends
    char Marker;        // the island's marker, or the quote
    bool Flag = false;  // SkipQuoted: stop at an empty line
    bool Result = true; // SkipQuoted's result
};

} // namespace

TEST(CodeIslands, SkipCodeIslandEndsAfterTheClosingMarker) {
    const TStepCase cases[] = {
        {"<?php echo 1; ?>^ after", '?'},
        {"<% x = 1 %>^ after", '%'},
        {"<%= '%>' %>^ after", '%'},
        {"<?php $a = '?>'; ?>^ x", '?'},
        {"<?php $a = \"it\\\"s ?>\"; ?>^ x", '?'},
        {"<?php /* ?> */ ?>^ x", '?'},
        {"<?php $a = $b > $c; ?>^ x", '?'},
        // A line comment ends at any line break, so the quote in it opens nothing...
        {"<?php // it's\n$a = 1; ?>^ x '", '?'},
        {"<?php // it's\n\n$a = 1; ?>^ x '", '?'},
        // ... and where the island closes, as PHP ends "// note ?>" there.
        {"<?php // note ?>^ <div id='a'>\n'", '?'},
        {"<% // note %>^ x\n'", '%'},
        // A string holding an island: the inner island is passed over whole.
        {"<?php $x = \"<?xml ?>\"; ?>^ y", '?'},
        // Heredocs and nowdocs to their closing label.
        {"<?php $s = <<<EOT\nit's ?> here\nEOT;\n?>^ x", '?'},
        {"<?php $s = <<<'EOT'\n?>\nEOT;\n?>^ x", '?'},
        {"<?php $s = <<<\"EOT\"\n?>\nEOT;\n?>^ x", '?'},
        // "<<<" without a label and a line break after it is no heredoc.
        {"<?php $a <<<x ?>^ y", '?'},
        // A closing label without ";" is not found: the island runs to the end.
        {"<?php $s = <<<EOT\nx ?>\nEOT\n?> tail^", '?'},
        {"<?php echo 1;^", '?'},
        {"<?php /* open ?>^", '?'},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const TStepCase& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 1;
            SkipCodeIsland(m.Text, pos, QChar(c.Marker));
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

TEST(CodeIslands, SkipQuotedStopsAtAnEmptyLineOnRequest) {
    const TStepCase cases[] = {
        {"'abc'^ x", '\'', true},
        {"\"a<?php echo \"x\" ?>b\"^ c", '"', true},
        {"'a<% x %>b'^ c", '\'', false},
        // One line break goes on; an empty line ends an unterminated text.
        {"\"abc\nrest\"^ x", '"', true},
        {"\"abc^\n\nrest\" x", '"', true, false},
        {"\"abc\n\nrest\"^ x", '"', false},
        {"\"abc\n  \nrest\"^ x", '"', true},
        {"\"abc^", '"', true},
        {"\"^", '"', false},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const TStepCase& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 1;
            EXPECT_EQ(SkipQuoted(m.Text, pos, QChar(c.Marker), c.Flag), c.Result) << Shown(m.Text);
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

TEST(CodeIslands, SkipQuotedEscapedPassesEscapedQuotes) {
    const TStepCase cases[] = {
        {"'it\\'s'^ x", '\''},      {"'a\\\\'^b'", '\''}, {"'a\\\\\\'b'^ c", '\''},
        {"\"a\\\"\\\"b\"^ c", '"'}, {"'abc\\'^", '\''},   {"'line\n\nbreaks'^", '\''},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const TStepCase& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 1;
            SkipQuotedEscaped(m.Text, pos, QChar(c.Marker));
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

TEST(CodeIslands, SkipMarkupConstructByKind) {
    const struct {
        const char* Source;
        int Kind;
    } cases[] = {
        {"// c\n^x", mckLineComment},
        {"// c\n\n\n^x", mckLineComment},
        {"// c^", mckLineComment},
        {"/* a\n */^x", mckBlockComment},
        {"/* a^", mckBlockComment},
        {"<!-- a -->^x", mckHtmlComment},
        {"<!-- a - > -- -->^x", mckHtmlComment},
        {"<!-- <?php echo '-->'; ?> -->^x", mckHtmlComment},
        {"<!-- a^", mckHtmlComment},
        {"x^yz", 0},
        {"x^yz", 4},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const auto& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 1;
            SkipMarkupConstruct(m.Text, pos, c.Kind);
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text) << " kind " << c.Kind;
        }
}

TEST(CodeIslands, SkipTagEndsAfterTheTagsOwnGreaterThan) {
    const char* const cases[] = {
        "<a title='x <?php echo $a > $b; ?> y'>^ z",
        "<a href=\"a>b\">^ c",
        "<a <% if x then %>class=\"c\"<% end if %>>^ d",
        // An unterminated value ends at an empty line; the tag then ends at the next ">".
        "<a title=\"open\n\n<b>^ c\"",
        ">^x",
        "<br^",
    };
    for (const QString& lineBreak : LineBreaks())
        for (const char* source : cases) {
            const TMarked m = Marked(QString::fromUtf8(source), lineBreak);
            int pos = 1;
            SkipTag(m.Text, pos);
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

TEST(CodeIslands, ReadAttributeValueQuotedOrBare) {
    // The text starts with "="; reading starts after it. "^" marks where reading ends.
    const struct {
        const char* Source;
        const char* Value;
        int ValueStart;
    } cases[] = {
        {"='main'^ x", "main", 3},
        {"=main^>", "main", 2},
        {"=  \"a b\"^ >", "a b", 5},
        {"=' padded '^", "padded", 3},
        {"=\"<?php echo \"x\"; ?>\"^>", "<?php echo \"x\"; ?>", 3},
        {"=<?php echo $u ?>^ next", "<?php echo $u ?>", 2},
        {"=a\"b c\"^d", "a\"b c", 2},
        {"=\"\"^>", "", 3},
        {"=\"abc^", "abc", 3},
        {"=\"abc^\n\nx\"", "abc", 3},
        {"=^\nx", "", 2},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const auto& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 2;
            int start = 0;
            QString value;
            ReadAttributeValue(m.Text, pos, start, value);
            EXPECT_EQ(value, QString::fromUtf8(c.Value)) << Shown(m.Text);
            EXPECT_EQ(start, c.ValueStart) << Shown(m.Text);
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

TEST(CodeIslands, ReadCallArgumentsUpToTheFirstClosingParenthesis) {
    const struct {
        const char* Source;
        bool Split;
        const char* Arguments;
        bool Closed;
    } cases[] = {
        {"('', $x)^;", true, "'', $x", true},
        {"(f(1)^, 2)", true, "f(1", true},
        {"( a , b )^", false, "a , b", true},
        {"('a,b', \"c)\")^", true, "'a,b', \"c)\"", true},
        {"(<?php echo \")\" ?>, 2)^", true, "<?php echo \")\" ?>, 2", true},
        {"(a,\n  b)^", true, "a, b", true},
        {"()^", true, "", true},
        {"(a, b^", true, "a", false},
    };
    for (const QString& lineBreak : LineBreaks())
        for (const auto& c : cases) {
            const TMarked m = Marked(QString::fromUtf8(c.Source), lineBreak);
            int pos = 1;
            QString arguments;
            bool closed = !c.Closed;
            ReadCallArguments(m.Text, pos, c.Split, arguments, closed);
            EXPECT_EQ(arguments, QString::fromUtf8(c.Arguments)) << Shown(m.Text);
            EXPECT_EQ(closed, c.Closed) << Shown(m.Text);
            EXPECT_EQ(pos, m.Caret) << Shown(m.Text);
        }
}

// Hostile nesting and long runs: every step ends, in time linear in the text.
TEST(CodeIslands, DeepNestingAndLongRunsEnd) {
    const int n = 200000;
    const struct {
        QString Text;
        char Marker;
    } cases[] = {
        {QStringLiteral("<?\"").repeated(n / 3), '?'},
        {QStringLiteral("<%'").repeated(n / 3), '%'},
        {QStringLiteral("<<<A\n").repeated(n / 5), '?'},
        {QStringLiteral("//").repeated(n / 2), '?'},
        {QStringLiteral("'\\").repeated(n / 2), '?'},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        int pos = 1;
        SkipCodeIsland(c.Text, pos, QChar(c.Marker));
        EXPECT_EQ(pos, c.Text.size() + 1);
        pos = 1;
        SkipTag(c.Text, pos);
        EXPECT_LE(pos, c.Text.size() + 1);
        pos = 1;
        SkipQuoted(c.Text, pos, u'"', true);
        EXPECT_LE(pos, c.Text.size() + 1);
        EXPECT_LT(timer.elapsed(), 2000) << Shown(c.Text.left(10));
    }
}

namespace {

// A stand-in for the JavaScript item records: a name, a text and children, each freed once.
struct TTestItem {
    QString Name;
    QString Text;
    std::vector<TTestItem*> Childs;
    static inline int Freed = 0;
    ~TTestItem() { ++Freed; }
};

TTestItem* NewItem(const QString& Name, const QString& Text = QString(),
                   std::vector<TTestItem*> Childs = {}) {
    auto* item = new TTestItem; // NOLINT: owned by the list, freed by DisposeJsItem
    item->Name = Name;
    item->Text = Text;
    item->Childs = std::move(Childs);
    return item;
}

void DisposeJsItem(TTestItem*& Item) {
    if (!Item)
        return;
    for (TTestItem*& child : Item->Childs)
        DisposeJsItem(child);
    delete Item; // NOLINT: the stand-in frees the way the item tree does
    Item = nullptr;
}

QStringList Names(const std::vector<TTestItem*>& Items) {
    QStringList names;
    for (const TTestItem* item : Items)
        names << item->Name + (item->Text.isEmpty() ? QString() : u'/' + item->Text);
    return names;
}

} // namespace

TEST(CodeIslands, SortJsItemsByNameIgnoresCaseThenPutsLowerCaseFirst) {
    const struct {
        QStringList Names;
        int Low;
        int High;
        QStringList Sorted;
    } cases[] = {
        {{"b", "A", "a"}, 0, 2, {"a", "A", "b"}},
        {{"beta", "Alpha", "alpha", "ALPHA", "_x", "Zed"},
         0,
         5,
         {"_x", "alpha", "Alpha", "ALPHA", "beta", "Zed"}},
        {{"c", "b", "a", "d"}, 1, 2, {"c", "a", "b", "d"}},
        {{"b", "a"}, 1, 1, {"b", "a"}},
        {{"b", "a"}, 0, 5, {"b", "a"}},
        {{"b", "a"}, -1, 1, {"b", "a"}},
        {{}, 0, -1, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TTestItem>> items;
        for (const QString& name : c.Names)
            items.emplace_back(NewItem(name));
        SortJsItemsByName(items, c.Low, c.High);
        QStringList sorted;
        for (const auto& item : items)
            sorted << item->Name;
        EXPECT_EQ(sorted, c.Sorted) << c.Names.join(u',').toStdString();
    }
}

TEST(CodeIslands, RemoveDuplicateJsItemsFreesEachDroppedRecordOnce) {
    TTestItem::Freed = 0;
    TTestItem* shared = NewItem("f", "f()");
    TTestItem* withChild = NewItem("g", QString(), {NewItem("x")});
    std::vector<TTestItem*> items{
        NewItem("a"), NewItem("a"),        NewItem("a", "a()"), NewItem("A"), shared,
        shared,       NewItem("f", "f()"), NewItem("g"),        withChild,    nullptr,
    };
    SortJsItemsByName(items, 0, 8);
    RemoveDuplicateJsItems(items);
    EXPECT_EQ(Names(items), (QStringList{"a", "a/a()", "A", "f/f()", "g"}));
    // The second "a", the second "f" record (not the shared one twice), and one "g" with its
    // child.
    EXPECT_EQ(TTestItem::Freed, 4);
    for (TTestItem*& item : items)
        DisposeJsItem(item);
    EXPECT_EQ(TTestItem::Freed, 9);

    // Owning lists free what they drop by themselves.
    TTestItem::Freed = 0;
    std::vector<std::unique_ptr<TTestItem>> owned;
    for (const char* name : {"b", "a", "b", "a", "c"})
        owned.emplace_back(NewItem(QString::fromLatin1(name)));
    SortJsItemsByName(owned, 0, int(owned.size()) - 1);
    RemoveDuplicateJsItems(owned, [](std::unique_ptr<TTestItem>& Item) { Item.reset(); });
    QStringList names;
    for (const auto& item : owned)
        names << item->Name;
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(TTestItem::Freed, 2);

    std::vector<TTestItem*> empty;
    RemoveDuplicateJsItems(empty);
    EXPECT_TRUE(empty.empty());
}
