// The CSS checker on sheets against a small definition file of its own (so no case depends on
// the generated data): each sheet's messages with their type, start, length and rule, the page
// with two style elements, the "nothing found" line, and the faults of the earlier checker:
// "@media only screen" and the declarations of "@font-face" and "@page".
#include "tools/cssvalidator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const Definitions = R"([%properties]
color
width
margin
font
font-family
clip
content
counter-reset
background-image
list-style
src
size
transform
background
-x-font-smoothing

[color]
value=<color>|currentColor|transparent|red|blue|green

[width]
value=auto|<length>|<percentage>

[margin]
value=auto|<length>|<percentage>

[font]
value=<mixed>|normal|italic|<length>|<percentage>|<slash>|<number>|<font>|<generic>
sub1=font-style, normal|italic
sub2=font-family, <font>|<generic>

[font-family]
value=<font>|<generic>|<multiple-values>

[clip]
value=auto

[content]
value=normal|none|<string>

[counter-reset]
value=none

[background-image]
value=<imageurl>|none|<multiple-values>

[list-style]
value=disc|decimal|upper-roman

[src]
value=<url>|<multiple-values>

[size]
value=auto|<length>|landscape|portrait

[transform]
value=none

[background]
value=<imageurl>|<color>|center|top|cover|no-repeat|<length>|<percentage>|<slash>

[%types]
<generic>=serif|sans-serif|monospace

[%units]
<length>=px|em|rem|%
<angle>=deg

[%media-types]
all
print
screen

[%media-features]
width
hover
prefers-color-scheme
)";

class CssValidator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QDir(Dir.path()).mkpath(QStringLiteral("cssdefs"));
        QFile file(Dir.path() + QStringLiteral("/cssdefs/Test.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Definitions);
    }
    // Every message as "type start+length <selector> text", the results in their order.
    QStringList Check(const QString& Text, bool Html = false, bool* Empty = nullptr) {
        TCSSVldtnRslts results;
        bool empty = false;
        ValidateCss(Text, QStringLiteral("Test"), Html, empty, Dir.path() + u'/', results);
        if (Empty)
            *Empty = empty;
        QStringList out;
        for (const TCSSVldtnRslt& r : results)
            for (const TVldtnMsg& m : r.Messages)
                out << QStringLiteral("%1 %2+%3 <%4> %5")
                           .arg(QStringLiteral("EWI")[int(m.MsgType)])
                           .arg(m.Start)
                           .arg(m.Length)
                           .arg(r.Selector, m.MsgToShow);
        return out;
    }
    QTemporaryDir Dir;
};

TEST_F(CssValidator, SheetsGiveTheirMessages) {
    struct Case {
        const char* Sheet;
        QStringList Messages;
    };
    const Case cases[] = {
        {"h1 { color: red; }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { }", {"W 1+6 <h1> Empty block for selector \"h1\""}},
        {"h1 { color }", {"W 6+5 <h1> Test does not support property \"color\""}},
        {"h1 { : red }", {"E 6+0 <h1> Parsing error in block \"h1\""}},
        {"h1 { colr: red }", {"W 6+4 <h1> Test does not support property \"colr\""}},
        {"h1 { 1x: red }", {"E 6+2 <h1> Invalid property name \"1x\""}},
        // Custom properties take any value; "--" alone is no name. A value holding var() is
        // judged no further than its syntax: what the variable holds is known where it is used.
        {"h1 { --brand: {x} 10pz; --1: #06c; color: var(--brand) }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { margin: var(--gap, 2px) 10pz; width: 10pz }",
         {"E 43+5 <h1> \"10pz\" is not a valid value for \"width\""}},
        {"h1 { --: red }", {"E 6+2 <h1> Invalid property name \"--\""}},
        // An extra semicolon is fatal, placed at the "{".
        {"h1 { color: red;; }", {"E 4+1 <h1> Parsing error: too many semicolons found"}},
        {"h1 { color: red; ; }", {"E 4+1 <h1> Parsing error: too many semicolons found"}},
        {"h1 { color: red",
         {"E 4+1 <h1> The number of open braces does not match the number of close braces"}},
        {"}", {"E 1+1 <> The closing brace can not appear before opening brace"}},
        {"h1 { color: \"red }",
         {"E 13+1 <h1> Missing quatation mark. This is usually caused by failing to add a close "
          "quote to the end of a font-family declaration that contains an open quote"}},
        {"p { color: red } p { color: blue }", {"W 18+1 <p> Selector \"p\" redeclared"}},
        {"@media print { p { color: red } p { color: blue } }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { color: red; color: blue; color: green; }",
         {"W 18+5 <h1> Property \"color\" is defined in \"h1\" more than once"}},
        {"h1 { color: rgb(300, 0, 0) }",
         {"W 17+3 <h1> Invalid value range for property \"color\""}},
        // Consecutive bad tokens merge into one message.
        {"h1 { width: 10pz 20pz }",
         {"E 13+10 <h1> \"10pz 20pz\" is not a valid value for \"width\""}},
        {"h1 { width: 0 }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { width: 12px !important }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { width: }", {"W 13+0 <h1> Value for \"width\" is empty"}},
        {"h1 { font-family: Foo Bar }",
         {
             "W 19+8 <h1> Missing or misspelled generic font family name in \"Foo Bar\"",
         }},
        {"h1 { font-family: Foo, serif }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { clip: rect(1px, 2px, 3px, 4px) }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { clip: rect(1px, 2px) }",
         {"E 12+15 <h1> \"rect(1px, 2px) \" is not a valid value for \"clip\""}},
        {"h1 { background-image: url(a.png), linear-gradient(red, blue) }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { content: counters(item, \".\") }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { content: counter(item, upper-roman) }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { content: counter(item, bogus) }",
         {"W 15+21 <h1> Value was not validated. "
          "\"counter(item, bogus) \" - this Functional "
          "Notation is not supported by this CSS "
          "Validator."}},
        {"h1 { clip: rect(1px 2px 3px 4px) }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { clip: rect(auto, auto, auto, auto) }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { clip: rect(auto auto auto auto) }",
         {"E 12+26 <h1> \"rect(auto auto auto auto) \" is not a valid value for \"clip\""}},
        {"h1 { width: 0px }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { width: .5em }", {"I 0+0 <> 0 errors, 0 warnings"}},
        // A bare "0" is a length; the unit after it is read as the next value.
        {"h1 { width: 0pz }", {"E 14+3 <h1> \"pz\" is not a valid value for \"width\""}},
        {"h1 { color: #ffffff80 }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { color: #ggg }", {"E 13+5 <h1> \"#ggg\" is not a valid value for \"color\""}},
        // The scan reads url() leniently, the value check strictly.
        {"h1 { background-image: url(a b.png) }",
         {"W 24+13 <h1> Value was not validated. \"url(a b.png) \" - this Functional "
          "Notation is not supported by this CSS Validator."}},
        {"h1 { color: calc(1 + 2) }",
         {"W 13+12 <h1> Value was not validated. \"calc(1 + 2) \" - this Functional Notation "
          "is not supported by this CSS Validator."}},
        {"@media print, screen { h1 { color: red } }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"@media screen and (max-width: 600px) { h1 { color: red } }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"@media tv { h1 { color: red } }",
         {"E 1+11 <@media tv> The media rule \"@media tv\" has media types that are not "
          "recognized or they are not specified at all"}},
        // Fixed: "only" and "not" lead a query, and current features are known.
        {"@media only screen { h1 { color: red } }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"@media not print and (prefers-color-scheme: dark) { h1 { color: red } }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"@media (hover: hover) { h1 { color: red } }", {"I 0+0 <> 0 errors, 0 warnings"}},
        // Fixed: "@font-face" and "@page" hold declarations; the first ";" no longer ends them.
        {"@font-face { src: url(a.woff); } h1 { colr: red }",
         {"W 39+4 <h1> Test does not support property \"colr\""}},
        {"@font-face { src: url(a.woff); colr: red; }",
         {"W 32+4 <@font-face> Test does not support property \"colr\""}},
        {"@page { size: landscape; margin: 1pz; }",
         {"E 34+3 <@page> \"1pz\" is not a valid value for \"margin\""}},
        {"@page { @top-center { colr: red } margin: 1pz; }",
         {"W 23+4 <@top-center> Test does not support property \"colr\"",
          "E 43+3 <@page> \"1pz\" is not a valid value for \"margin\""}},
        // Fixed: a statement at-rule ("@layer a, b;") is passed over and the check goes on; it
        // ended the check with "0 errors, 0 warnings".
        {"@layer reset, base; h1 { colr: red }",
         {"W 26+4 <h1> Test does not support property \"colr\""}},
        {"@media print { @layer x; h1 { colr: red } }",
         {"W 31+4 <h1> Test does not support property \"colr\""}},
        // Fixed: "@layer", "@container" and unknown at-rule blocks hold rules, which are checked;
        // they were fatal ("The number of open braces ...").
        {"@layer base { h1 { colr: red } } @container card (min-width: 400px) { p { width: 1pz } }"
         " @starting-style { h1 { color: blu } }",
         {"E 120+4 <h1> \"blu\" is not a valid value for \"color\"",
          "E 82+4 <p> \"1pz\" is not a valid value for \"width\"",
          "W 20+4 <h1> Test does not support property \"colr\""}},
        {"@layer a { @layer b { @media print { h1 { colr: red } } } }",
         {"W 43+4 <h1> Test does not support property \"colr\""}},
        // Fixed: nested rules are checked as rules, with "&" and colons in their selectors and
        // "@media" among the declarations; a rule holding only rules is not empty.
        {".card { color: red; &:hover { colr: blue } .x:not(.y) > p { width: 1pz }"
         " @media (width >= 600px) { margin: 1pz } }",
         {"E 108+4 <@media (width >= 600px)> \"1pz\" is not a valid value for \"margin\"",
          "E 68+4 <.x:not(.y) > p> \"1pz\" is not a valid value for \"width\"",
          "W 31+4 <&:hover> Test does not support property \"colr\""}},
        {".a { .b { color: red } }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {".a { .b { } }", {"W 6+6 <.b> Empty block for selector \".b\""}},
        // A repeated "@media" prelude is how sheets are written, not a redeclared selector.
        {"@media print { h1 { color: red } } @media print { p { color: red } }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"@media (400px <= width <= 700px) { h1 { color: red } }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        // Fixed: a function name may hold digits; the function is not validated, not refused.
        {"h1 { transform: scale3d(1, 1, 1) }",
         {"W 17+17 <h1> Value was not validated. \"scale3d(1, 1, 1) \" - this Functional "
          "Notation is not supported by this CSS Validator."}},
        // Fixed: a property named without any value tokens is not judged by them (every value
        // was refused), though an empty value is still reported.
        {"h1 { -x-font-smoothing: antialiased }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { -x-font-smoothing: }", {"W 25+0 <h1> Value for \"-x-font-smoothing\" is empty"}},
        // Fixed: where the definition has a "/" between values it separates them, spaced or
        // not ("center/cover" was one bad word); one at an end may be a slip.
        {"h1 { background: url(a.png) center/cover no-repeat }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { background: center / 10px }", {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { background: center/bogus }",
         {"E 25+6 <h1> \"bogus\" is not a valid value for \"background\""}},
        {"h1 { background: center/ }",
         {"W 18+8 <h1> There might be parsing problems within property's \"background\" values. "
          "Character \"/\" might be abused"}},
        // Fixed: the "font-family" of "@font-face" names the face; no generic family follows.
        {"@font-face { font-family: dashicons; src: url(a.woff) }",
         {"I 0+0 <> 0 errors, 0 warnings"}},
        {"h1 { font-family: dashicons }",
         {"W 19+10 <h1> Missing or misspelled generic font family name in \"dashicons\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(QString::fromUtf8(c.Sheet)).join(u'\n').toStdString(),
                  c.Messages.join(u'\n').toStdString())
            << c.Sheet;
}

TEST_F(CssValidator, NothingToCheck) {
    bool empty = false;
    EXPECT_TRUE(Check(QStringLiteral("  \n "), false, &empty).isEmpty());
    EXPECT_TRUE(empty);
    EXPECT_TRUE(Check(QStringLiteral("<p>no style</p><style> </style>"), true, &empty).isEmpty());
    EXPECT_TRUE(empty);
}

TEST_F(CssValidator, PageWithTwoStyleElementsGivesPagePositions) {
    const QString page = QStringLiteral("<html><style>\n<!--\nh1 { colr: red }\n--></style>\n"
                                        "<p>x</p><style>p { }</style></html>");
    bool empty = true;
    const QStringList got = Check(page, true, &empty);
    EXPECT_FALSE(empty);
    const int colr = int(page.indexOf(QStringLiteral("colr"))) + 1;
    const int p = int(page.indexOf(QStringLiteral("p { }"))) + 1;
    // The second element's results are kept last: the panel lists them first.
    EXPECT_EQ(got,
              (QStringList{
                  QStringLiteral("W %1+4 <h1> Test does not support property \"colr\"").arg(colr),
                  QStringLiteral("W %1+5 <p> Empty block for selector \"p\"").arg(p)}));
}

TEST_F(CssValidator, ShippedDefinitionsKnowCurrentMediaFeatures) {
    TCSSVldtnRslts results;
    bool empty = false;
    ValidateCss(QStringLiteral("@media only screen and (prefers-color-scheme: dark) and "
                               "(hover: hover) { h1 { color: red } }"),
                QStringLiteral("CSS Actual"), false, empty,
                QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
    ASSERT_EQ(results.size(), 1) << results.value(1).Messages.value(0).MsgToShow.toStdString();
    EXPECT_EQ(results[0].Messages.value(0).MsgToShow, QStringLiteral("0 errors, 0 warnings"));
}

// The shipped definitions with the reviewed hand fixes of scripts/cssdefs/overrides.ini: the
// prefixed values real sheets (Bootstrap, WordPress) write are taken, the descriptors of
// "@font-face" have their values, and a misspelt value of a fixed property is still refused.
TEST(CssShippedDefinitions, HoldTheHandFixes) {
    struct Case {
        const char* Sheet;
        QStringList Messages;
    };
    const Case cases[] = {
        {".a { position: -webkit-sticky; width: -webkit-max-content; min-width: -moz-fit-content;"
         " -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale;"
         " -webkit-margin-end: 1rem; color-adjust: exact; speak: never;"
         " -webkit-text-decoration-skip-ink: none; box-shadow: 0 0 0 transparent }",
         {"0 errors, 0 warnings"}},
        {".b { background: transparent url(x.svg) center/1em auto no-repeat;"
         " grid-column: 1 / -1; border-radius: 50% / 10% }",
         {"0 errors, 0 warnings"}},
        {"@font-face { font-family: dashicons; src: url(a.woff2); font-display: swap }",
         {"0 errors, 0 warnings"}},
        {".c { -webkit-font-smoothing: antialised }",
         {"\"antialised\" is not a valid value for \"-webkit-font-smoothing\""}},
        {".d { position: -webkit-stiky }",
         {"\"-webkit-stiky\" is not a valid value for \"position\""}},
        {"@font-face { font-display: swapp }",
         {"\"swapp\" is not a valid value for \"font-display\""}},
    };
    for (const Case& c : cases) {
        TCSSVldtnRslts results;
        bool empty = false;
        ValidateCss(QString::fromUtf8(c.Sheet), QStringLiteral("CSS Actual"), false, empty,
                    QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
        QStringList got;
        for (const TCSSVldtnRslt& r : results)
            for (const TVldtnMsg& m : r.Messages)
                got << m.MsgToShow;
        EXPECT_EQ(got.join(u'\n').toStdString(), c.Messages.join(u'\n').toStdString()) << c.Sheet;
    }
}

// Values of today's CSS that the shipped definitions take (they were false errors): the
// viewport, container and line-height units, system colours, "anywhere" of the legacy
// "word-wrap", a function taken whole ("repeat(2, 1fr)" was judged as "repeat" and an argument
// list "(2, 1fr)"), var() anywhere in a value. What is misspelt is still refused.
TEST(CssShippedDefinitions, JudgeCurrentValues) {
    struct Case {
        const char* Sheet;
        QStringList Messages;
    };
    const Case cases[] = {
        {".a { height: 100dvh; min-height: 100svh; max-height: 100lvh; width: 50cqi;"
         " inline-size: 10cqw; line-height: 1.5rlh; margin-top: 2lh; padding: 1vb 2dvw }",
         {"0 errors, 0 warnings"}},
        {".b { color: ButtonText; outline: 1px dotted ButtonText; background-color: Canvas;"
         " border-color: ThreeDFace; word-wrap: anywhere; overflow-wrap: anywhere }",
         {"0 errors, 0 warnings"}},
        {".c { transition: var(--t); animation: var(--speed) ease-in-out infinite var(--name);"
         " margin: calc(var(--gap) * -1) var(--x, 1pz) }",
         {"0 errors, 0 warnings"}},
        {".d { grid-template-columns: repeat(2, 1fr) }",
         {"Value was not validated. \"repeat(2, 1fr) \" - this Functional Notation is not "
          "supported by this CSS Validator."}},
        {".e { height: 100dvz }", {"\"100dvz\" is not a valid value for \"height\""}},
        {".f { color: ButtonTxt }", {"\"buttontxt\" is not a valid value for \"color\""}},
        {".g { word-wrap: anyway }", {"\"anyway\" is not a valid value for \"word-wrap\""}},
    };
    for (const Case& c : cases) {
        TCSSVldtnRslts results;
        bool empty = false;
        ValidateCss(QString::fromUtf8(c.Sheet), QStringLiteral("CSS Actual"), false, empty,
                    QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
        QStringList got;
        for (const TCSSVldtnRslt& r : results)
            for (const TVldtnMsg& m : r.Messages)
                got << m.MsgToShow;
        EXPECT_EQ(got.join(u'\n').toStdString(), c.Messages.join(u'\n').toStdString()) << c.Sheet;
    }
}

// The scan's cost is linear in the text: each case would take minutes to hours if a comment
// re-read its selector or value from the start, a token copied the rest of its value, or a
// rule looked through all the rules before it; linear, each takes well under a second (the
// test's time-out is the bound, no clock is read here).
TEST_F(CssValidator, CostIsLinearInTheText) {
    const int n = 200000;
    QString selector;
    for (int i = 0; i < n; ++i)
        selector += QStringLiteral(".s%1 /* c */, ").arg(i);
    selector += QStringLiteral("p { colr: red }");
    QString value = QStringLiteral("h1 { margin:");
    for (int i = 0; i < n; ++i)
        value += QStringLiteral(" 1px /* c */");
    value += QStringLiteral(" 1pz }");
    QString rules;
    for (int i = 0; i < n / 4; ++i)
        rules += QStringLiteral(".r%1 { color: red } ").arg(i);
    rules += QStringLiteral("h1 { colr: red }");
    QString nested = QStringLiteral(".a { ").repeated(n / 4) + QStringLiteral("colr: red ") +
                     QStringLiteral("} ").repeated(n / 4);
    const QString comments = QStringLiteral("/**/").repeated(n * 2) + QStringLiteral("h1 { }");
    for (const QString& sheet : {selector, value, rules, nested, comments}) {
        const QStringList got = Check(sheet);
        ASSERT_EQ(got.size(), 1) << got.join(u'\n').left(300).toStdString();
        EXPECT_TRUE(got[0].contains(QStringLiteral("colr")) ||
                    got[0].contains(QStringLiteral("1pz")) ||
                    got[0].contains(QStringLiteral("Empty block")))
            << got[0].left(300).toStdString();
    }
}

// The committed sheet of today's CSS (layers, container queries, nesting, var(), clamp(),
// color-mix(), data: URIs) is checked to its end: no error, only the functions this checker
// does not validate, in its nested rules and in "@container" too.
TEST(CssShippedDefinitions, ModernSheetHasNoFalseError) {
    QFile file(QStringLiteral(CORVEL_SOURCE_DIR "tools/tests/fixtures/css/modern.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    TCSSVldtnRslts results;
    bool empty = true;
    ValidateCss(text, QStringLiteral("CSS Actual"), false, empty,
                QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
    QStringList got;
    for (const TCSSVldtnRslt& r : results)
        for (const TVldtnMsg& m : r.Messages)
            got << QStringLiteral("%1 %2 <%3> %4")
                       .arg(QStringLiteral("EWI")[int(m.MsgType)])
                       .arg(text.left(m.Start).count(u'\n') + 1)
                       .arg(r.Selector, m.MsgToShow.section(u'"', 1, 1));
    EXPECT_EQ(got.join(u'\n').toStdString(),
              QStringList({QStringLiteral("W 59 <.grid> repeat(3, 1fr)"),
                           QStringLiteral("W 52 <.grid> repeat(2, 1fr)"),
                           QStringLiteral("W 39 <& > .title> clamp(1.25rem, 1rem + 1vw, 2rem)")})
                  .join(u'\n')
                  .toStdString());
}

TEST(CssValueChecks, IdentifiersAndComments) {
    EXPECT_TRUE(IsCssIdentifier(QStringLiteral("color"), false));
    EXPECT_TRUE(IsCssIdentifier(QStringLiteral("-webkit-x"), true));
    EXPECT_FALSE(IsCssIdentifier(QStringLiteral("-webkit-x"), false));
    EXPECT_FALSE(IsCssIdentifier(QStringLiteral("-1x"), true));
    EXPECT_FALSE(IsCssIdentifier(QStringLiteral("1x"), true));
    EXPECT_EQ(BlankCssComments(QStringLiteral("a/*x*/b \"/*s*/\"")),
              QStringLiteral("a     b \"/*s*/\""));
}

} // namespace

namespace {

// Real sheets (Bootstrap 5 and WordPress's own): each is checked to its end against the shipped
// definitions without a fatal parsing error, and the count of messages of each kind is printed
// for review. A fatal error here would mean the scanner lost its place on real CSS.
TEST(CssValidatorCorpus, RealSheetsAreCheckedToTheirEnd) {
    QStringList sheets = {QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css")};
    const QDir wordpress(QStringLiteral("/usr/share/wordpress/wp-includes/css"));
    for (const QString& name :
         wordpress.entryList({QStringLiteral("*.css")}, QDir::Files, QDir::Name))
        if (!name.endsWith(QStringLiteral(".min.css")))
            sheets << wordpress.filePath(name);
    int checked = 0;
    for (const QString& path : sheets) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        TCSSVldtnRslts results;
        bool empty = true;
        ValidateCss(text, QStringLiteral("CSS Actual"), false, empty,
                    QStringLiteral(CORVEL_SOURCE_DIR "data/"), results);
        ++checked;
        EXPECT_FALSE(empty) << path.toStdString();
        int counts[3] = {0, 0, 0};
        for (const TCSSVldtnRslt& r : results)
            for (const TVldtnMsg& m : r.Messages)
                ++counts[int(m.MsgType)];
        // A fatal error leaves one result with one message and the "n" flag.
        const bool fatal = results.size() == 1 && results[0].ProcessingState == u"n";
        EXPECT_FALSE(fatal) << path.toStdString() << ": "
                            << results.value(0).Messages.value(0).MsgToShow.toStdString() << " at "
                            << results.value(0).Messages.value(0).Start;
        std::printf("%s: %lld rules, %d errors, %d warnings\n", qPrintable(path),
                    qlonglong(results.size()), counts[0], counts[1]);
    }
    if (checked == 0)
        GTEST_SKIP() << "neither libjs-bootstrap5 nor wordpress is installed";
}

} // namespace
