#include "language/cssdeclarations.h"
#include "language/stylesheet.h"
#include "tests/support/corpus.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// The rules as "name {prop=value;...} [vars]" lines, for compact expectations.
QString Dump(const TStyleSelectors& Rules) {
    QStringList lines;
    for (const TStyleSelector& r : Rules) {
        QStringList props;
        for (const TCSSProperty& p : r.Properties)
            props << p.PropertyName + u'=' + p.PropertyValue;
        QStringList vars;
        for (const TCSSVariable& v : r.Variables)
            vars << (v.IsRef ? QStringLiteral("use ") : QStringLiteral("def ")) + v.VarName;
        QString line = r.Name + QLatin1String(" {") + props.join(u';') + u'}';
        if (!r.Media.isEmpty())
            line += QLatin1String(" media=") + r.Media;
        if (!vars.isEmpty())
            line += QLatin1String(" [") + vars.join(u',') + u']';
        lines << line;
    }
    return lines.join(u'\n');
}

TEST(StyleSheet, RulesDeclarationsAndVariables) {
    struct Case {
        const char* Text;
        bool Split;
        const char* Rules;
    };
    const Case cases[] = {
        {"a, b { x: 1 }", true, "a {x=1}\nb {x=1}"},
        {"a, b { x: 1 }", false, "a, b {x=1}"},
        {"@media print { p { color: red } } h1 {}", false,
         "p(@media print) {color=red} media=@media print\nh1 {}"},
        {"@media print { p { color: red } } h1 {}", true,
         "p (@media print) {color=red} media=@media print\nh1 {}"},
        {"a { --main: #fff; color: var(--main) }", false,
         "a {color=var(--main)} [def --main,use --main]"},
        {"@import url(a.css); a {}", false, "a {}"},
        {"@charset \"utf-8\";\na {b:c}", false, "a {b=c}"},
        {"a { content: '}'; b: 2 }", false, "a {content='}';b=2}"},
        {"a { background: url(x;y.png); b: 2 }", false, "a {background=url(x;y.png);b=2}"},
        // A "}" cannot stand unquoted in an address: the value ends there.
        {"a { background: url(x}.png); b: 2 }", false, "a {background=url(x}"},
        {"a { background: url('x;y}.png'); b: 2 }", false, "a {background=url('x;y}.png');b=2}"},
        // Comments between, before and inside declarations.
        {"/* c { } */ a /* x */ { /* y */ b /* z */ : /* w */ 1; }", false, "a {b=1}"},
        // Selector blanks become one blank; header line breaks (LF too) become one blank.
        {"a\n\t>  b\r\n{x:1}", false, "a > b {x=1}"},
        {"@media screen\nand (min-width: 1px) { p { x: 1 } }", true,
         "p (@media screen and (min-width: 1px)) {x=1} media=@media screen and (min-width: 1px)"},
        // Nested grouping rules: the inner header encloses, the outer one returns after it.
        {"@supports (x:y) { @media print { a {} } b {} } c {}", true,
         "a (@media print) {} media=@media print\nb (@supports (x:y)) {} media=@supports (x:y)\n"
         "c {}"},
        {"@keyframes spin { from { a: 0 } to { a: 1 } }", true,
         "from (@keyframes spin) {a=0} media=@keyframes spin\n"
         "to (@keyframes spin) {a=1} media=@keyframes spin"},
        // An unterminated body: its unfinished declaration is dropped.
        {"a { b: 1; c: 2", false, "a {b=1}"},
        {"a { b: 'open", false, "a {}"},
        // A word without colon does not swallow the next rule.
        {"a { junk } b { x: 1 }", false, "a {}\nb {x=1}"},
        // A nested rule follows the rule around it, "&" standing for that rule's selector;
        // the declarations after it are still the outer rule's.
        {"a { x: 1; &:hover { y: 2 } z: 3 }", false, "a {x=1;z=3}\na:hover {y=2}"},
        {".p { color: red; & .c { x: 1 } .o & {} &:hover {} .d:focus { y: 2 } z: 3 }", false,
         ".p {color=red;z=3}\n.p .c {x=1}\n.o .p {}\n.p:hover {}\n.p .d:focus {y=2}"},
        // A rule without "&" is relative to its parent, a combinator included; a list nests
        // piece by piece, and a parent list stands in ":is()".
        {".p { > .c, + .d {} }", true, ".p {}\n.p > .c {}\n.p + .d {}"},
        {".a, .b { .c {} }", true, ".a {}\n.b {}\n:is(.a, .b) .c {}"},
        // Deeper nesting resolves through every level; "&" in quotes or attribute tests is
        // text; comments in a nested selector are no part of it.
        {".a { .b { &.c { d: 1 } } }", false, ".a {}\n.a .b {}\n.a .b.c {d=1}"},
        {".a { [title='&'] /* & */ {} }", false, ".a {}\n.a [title='&'] {}"},
        // Cascade layers, container queries, scopes and starting styles hold rules as
        // "@media" does; the statement form of "@layer" opens nothing.
        {"@layer reset, base; @layer base { .btn { x: 1 } } .after {}", true,
         ".btn (@layer base) {x=1} media=@layer base\n.after {}"},
        {"@container card (min-width: 400px) { .card-title {} }", true,
         ".card-title (@container card (min-width: 400px)) {} media=@container card "
         "(min-width: 400px)"},
        {"@supports (display: grid) and (not (display: inline-grid)) { .x {} }", true,
         ".x (@supports (display: grid) and (not (display: inline-grid))) {} "
         "media=@supports (display: grid) and (not (display: inline-grid))"},
        {"@scope (.card) { img {} } @starting-style { .o { opacity: 0 } }", true,
         "img (@scope (.card)) {} media=@scope (.card)\n"
         ".o (@starting-style) {opacity=0} media=@starting-style"},
        {"@layer { .anon {} }", true, ".anon (@layer) {} media=@layer"},
        // A grouping rule inside a rule: its declarations are the outer rule's under its
        // header, its rules nest in the outer one; a statement inside a body is passed over.
        {".a { x: 1; @media (min-width: 2px) { y: 2; .b { z: 3 } } @apply --m; w: 4 }", true,
         ".a {x=1;w=4}\n.a (@media (min-width: 2px)) {y=2} media=@media (min-width: 2px)\n"
         ".a .b (@media (min-width: 2px)) {z=3} media=@media (min-width: 2px)"},
        {"@media print { .a { .b {} } }", false,
         ".a(@media print) {} media=@media print\n.a .b(@media print) {} media=@media print"},
        {".a { @media print { .b {} } }", true,
         ".a {}\n.a .b (@media print) {} media=@media print"},
        // A preprocessor's interpolation is part of its name or value, not a nested block.
        {".a { width: #{$w}; .icon-#{$n} { x: 1 } } .b-#{$x} { y: 1 }", false,
         ".a {width=#{$w}}\n.a .icon-#{$n} {x=1}\n.b-#{$x} {y=1}"},
        // Unclosed nested blocks end with the text.
        {".a { .b { x: 1", false, ".a {}\n.a .b {}"},
        {".a { @media print { x: 1", false, ".a {}"},
        // Text after the last rule without a body gives no rule.
        {"a {} b", false, "a {}"},
        {"<!-- a { x: 1 } -->", false, "a {x=1}"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TStyleSelectors rules;
        ParseStyleSheet(QString::fromUtf8(c.Text), c.Split, rules);
        EXPECT_EQ(Dump(rules).toStdString(), c.Rules);
    }
}

TEST(StyleSheet, Positions) {
    const QString text = QStringLiteral("/**/ #m.a { Color : red; --v: 1 }");
    TStyleSelectors rules;
    ParseStyleSheet(text, false, rules);
    ASSERT_EQ(rules.size(), 1u);
    const TStyleSelector& r = rules[0];
    EXPECT_EQ(r.SType, 2);
    // The blanks before the selector; the comment before them is passed over.
    EXPECT_EQ(r.BlankStart, 5);
    EXPECT_EQ(r.Start, 6);
    EXPECT_EQ(text[r.StyleStart - 1], u'{');
    EXPECT_EQ(r.StyleEnd, int(text.size()));
    ASSERT_EQ(r.Properties.size(), 1u);
    const TCSSProperty& p = r.Properties[0];
    EXPECT_EQ(text.mid(p.PropertyNameStart - 1, p.PropertyNameEnd - p.PropertyNameStart),
              QStringLiteral("Color"));
    EXPECT_EQ(p.ColumnSeparator, QStringLiteral(" : "));
    EXPECT_EQ(text[p.PropertyValueStart - 1], u'r');
    EXPECT_EQ(text[p.PropertyValueEnd - 1], u';');
    EXPECT_EQ(p.PropertyValueAndSeparatorEnd, p.PropertyValueEnd + 1);
    ASSERT_EQ(r.Variables.size(), 1u);
    EXPECT_EQ(text.mid(r.Variables[0].VarStart - 1, 3), QStringLiteral("--v"));
    EXPECT_EQ(r.Variables[0].VarEnd, r.Variables[0].VarStart + 3);
    EXPECT_EQ(r.GetPropertyValue(QStringLiteral("COLOR")), QStringLiteral("red"));
    EXPECT_TRUE(r.HasPropertyAndValue(QStringLiteral("color"), QStringLiteral("RED")));
    EXPECT_FALSE(r.HasProperty(QStringLiteral("--v")));
}

TEST(StyleSheet, Limits) {
    QString text = QStringLiteral("a {");
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("p%1: 1;").arg(i);
    text += QStringLiteral("long: ") + QString(1000, u'x') + QStringLiteral(";") +
            QString(200, u'n') + QStringLiteral(": 1; }");
    TStyleSelectors rules;
    ParseStyleSheet(text, false, rules);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Properties.size(), 200u);
    EXPECT_EQ(rules[0].Properties.back().PropertyName, QStringLiteral("p199"));

    // Nesting: rules nested more than 64 deep are passed over, so no text runs the reader out
    // of stack; the rule after them is read.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral(".n { ");
    deep += QString(100000, u'}') + QStringLiteral(" .after { x: 1 }");
    ParseStyleSheet(deep, false, rules);
    ASSERT_EQ(rules.size(), 66u);
    EXPECT_EQ(rules.back().Name, QStringLiteral(".after"));
    EXPECT_EQ(rules[64].Name.count(QLatin1String(".n")), 65);
    // "& &" on every level would double the selector each time: one that grows too long stays
    // as written.
    deep = QStringLiteral(".d { ");
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("& & { ");
    ParseStyleSheet(deep, false, rules);
    ASSERT_EQ(rules.size(), 41u);
    EXPECT_EQ(rules[2].Name, QStringLiteral(".d .d .d .d"));
    for (const TStyleSelector& r : rules)
        EXPECT_LE(r.Name.size(), 4000);
    EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [](const TStyleSelector& R) {
        return R.Name == QLatin1String("& &");
    }));
}

TEST(StyleSheet, StyleBlocksKeepPropertyPositionsRelative) {
    const QString page =
        QStringLiteral("<p>x</p><style>a { b: 1 }</style><style media=print>c{d:2}</style>");
    TStyleSelectors rules;
    ParseStyleBlocks(page, false, rules);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(page.mid(rules[0].Start - 1, 1), QStringLiteral("a"));
    EXPECT_EQ(page[rules[0].StyleStart - 1], u'{');
    EXPECT_EQ(page[rules[0].StyleEnd - 1], u'}');
    EXPECT_EQ(rules[0].Properties[0].PropertyNameStart, 5); // inside "a { b: 1 }"
    EXPECT_EQ(page.mid(rules[1].Start - 1, 1), QStringLiteral("c"));
}

TEST(StyleSheet, GroupVariables) {
    const QString text =
        QStringLiteral("a { color: var(--x); } b { --x: 1; --y: 2 } c { m: var(--y) }");
    TStyleSelectors rules, groups;
    ParseStyleSheet(text, false, rules);
    GroupCssVariables(rules, true, groups);
    ASSERT_EQ(groups.size(), 2u);
    // --x was used first, then defined: the group takes the definition.
    EXPECT_EQ(groups[0].Name, QStringLiteral("--x"));
    EXPECT_TRUE(groups[0].Media.isEmpty());
    EXPECT_EQ(groups[0].SType, 0);
    EXPECT_EQ(groups[0].Start, int(text.indexOf(u"--x:")) + 1);
    ASSERT_EQ(groups[0].SubStyles.size(), 2u);
    EXPECT_EQ(groups[0].SubStyles[0].Media, QStringLiteral(":ref"));
    EXPECT_EQ(groups[0].SubStyles[1].StyleEnd, rules[1].StyleEnd);
    EXPECT_EQ(groups[1].SubStyles.size(), 2u);
    TStyleSelectors bare;
    GroupCssVariables(rules, false, bare);
    EXPECT_TRUE(bare[0].SubStyles.empty());
}

TEST(StyleSheet, SelectorParts) {
    struct Case {
        const char* Selector;
        const char* Parts; // tag.class.class#id relation | ...
    };
    const Case cases[] = {
        {"div#main.a.b > p", "div.a.b#main > | p"},
        {"a b", "a  | b"},
        {"div > a", "div > | a"},
        {"ul li:hover + a[href] ~ .x", "ul  | li + | a ~ | .x"},
        {"a:not(.b) .c::before", "a  | .c"},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Selector);
        TCSSSelectorParts parts;
        ParseCssSelector(QString::fromUtf8(c.Selector), parts);
        QStringList out;
        for (const TCSSSelectorPart& p : parts) {
            QString s = p.TagName;
            for (const QString& cl : p.ClassNames)
                s += u'.' + cl;
            if (!p.ID.isEmpty())
                s += u'#' + p.ID;
            out << s + u' ' + p.Relation;
        }
        EXPECT_EQ(out.join(QLatin1String(" | ")).trimmed().toStdString(), c.Parts);
    }
}

TEST(StyleSheet, SkipGroups) {
    int p = 1;
    SkipParenGroup(QStringLiteral("(a(b)c)d"), p);
    EXPECT_EQ(p, 8);
    p = 1;
    SkipParenGroup(QStringLiteral("(a;b)"), p); // a ";" ends the group early
    EXPECT_EQ(p, 4);
    p = 1;
    SkipBracketGroup(QStringLiteral("[x=\"1\"] a"), p);
    EXPECT_EQ(p, 8);
    p = 1;
    SkipParenGroup(QStringLiteral("a(b)"), p); // not on a "(": stays
    EXPECT_EQ(p, 1);
}

TEST(StyleSheet, SetSplitAndMultiline) {
    struct Case {
        const char* Style;
        const char* Name;
        const char* Value;
        const char* Result;
    };
    const Case cases[] = {
        {"", "color", "red", "color: red"},
        {"color: red", "width", "5px", "color: red; width: 5px"},
        {"color: red; ", "width", "5px", "color: red;width: 5px"},
        {"color: red; width: 1px", "width", "5px", "color: red; width: 5px"},
        {"color: red; width: 1px;", "color", "", "width: 1px;"},
        {"color: red", "width", "", "color: red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Style);
        QString style = QString::fromUtf8(c.Style);
        SetStyleProperty(style, QString::fromUtf8(c.Name), QString::fromUtf8(c.Value));
        EXPECT_EQ(style.toStdString(), c.Result);
    }
    EXPECT_EQ(GetStyleProperty(QStringLiteral("Color: Red"), QStringLiteral("color")),
              QStringLiteral("Red"));
    EXPECT_EQ(GetStyleProperty(QStringLiteral("Color: Red"), QStringLiteral("Color")), QString());

    QStringList parts;
    SplitCssValue(QStringLiteral(" 1px solid rgb(1, 2, 3) 'a b' "), parts);
    EXPECT_EQ(parts.join(u'|'), QStringLiteral("1px|solid|rgb(1, 2, 3)|'a b'"));
    QStringList items;
    SplitCssValueList(QStringLiteral("a(1,2), b ,c"), items);
    EXPECT_EQ(items.join(u'|'), QStringLiteral("a(1,2)|b|c"));

    // Any line break makes a block multi-line, not only CR LF.
    for (const char* text : {"{a:1;\nb:2}", "{a:1;\r\nb:2}", "{a:1;\rb:2}"}) {
        TStyleData data;
        data.StyleStart = 1;
        ASSERT_TRUE(ParseStyleData(QString::fromUtf8(text), data, -1));
        EXPECT_TRUE(data.Multiline) << text;
    }
    TStyleData one;
    one.StyleStart = 1;
    ASSERT_TRUE(ParseStyleData(QStringLiteral("{a:1; b:2}"), one, -1));
    EXPECT_FALSE(one.Multiline);
}

TEST(StyleSheet, TwoThreadsParseLikeOne) {
    QFile f(CorpusPath("javascript/bootstrap5/css/bootstrap.css"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "libjs-bootstrap5 is not installed";
    const QString text = QString::fromUtf8(f.readAll());
    TStyleSelectors alone;
    ParseStyleSheet(text, true, alone);
    const QString expected = Dump(alone);
    ASSERT_FALSE(alone.empty());
    QString got[2];
    std::thread a([&] {
        TStyleSelectors r;
        ParseStyleSheet(text, true, r);
        got[0] = Dump(r);
    });
    std::thread b([&] {
        TStyleSelectors r;
        ParseStyleSheet(text, true, r);
        got[1] = Dump(r);
    });
    a.join();
    b.join();
    EXPECT_TRUE(got[0] == expected);
    EXPECT_TRUE(got[1] == expected);
}

} // namespace
