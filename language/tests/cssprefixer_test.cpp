#include "language/cssprefixer.h"
#include "tests/support/corpus.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString IniFile = QStringLiteral(CORVEL_SOURCE_DIR "/data/prefixizer.ini");

QString Prefixize(const QString& Text) {
    QString result;
    PrefixizeCss(Text, IniFile, QString(), result);
    return result;
}

TEST(CssPrefixer, Cases) {
    struct Case {
        const char* Text;
        const char* Result;
    };
    const Case cases[] = {
        {"a {\n  border-radius: 3px;\n}\n", "a {\n  -webkit-border-radius: 3px;\n  "
                                            "-moz-border-radius: 3px;\n  border-radius: 3px;\n}\n"},
        // Only the missing prefix, placed before the standard declaration.
        {"a {\n  -webkit-border-radius: 3px;\n  border-radius: 3px;\n}",
         "a {\n  -webkit-border-radius: 3px;\n  -moz-border-radius: 3px;\n  border-radius: "
         "3px;\n}"},
        {"a {\n  -moz-border-radius: 4px;\n}",
         "a {\n  -webkit-border-radius: 4px;\n  border-radius: 4px;\n  -moz-border-radius: "
         "4px;\n}"},
        // An old property gives way to the standard one, its line removed.
        {"a {\n  -moz-opacity: 0.5;\n  color: red;\n}", "a {\n  opacity: 0.5;\n  color: red;\n}"},
        {"a {\n  transition: transform 1s;\n}",
         "a {\n  -webkit-transition: -webkit-transform 1s;\n  -moz-transition: -moz-transform 1s;\n"
         "  -o-transition: -o-transform 1s;\n  transition: transform 1s;\n}"},
        // Every property named in the value, each prefixed only where it has that prefix.
        {"a {\n  transition: opacity .1s, transform .2s;\n}",
         "a {\n  -webkit-transition: opacity .1s, -webkit-transform .2s;\n"
         "  -moz-transition: opacity .1s, -moz-transform .2s;\n"
         "  -o-transition: opacity .1s, -o-transform .2s;\n"
         "  transition: opacity .1s, transform .2s;\n}"},
        // Alternatives land in the reverse order of the data file's list.
        {"a {\r\n  display: flex;\r\n}\r\n",
         "a {\r\n  display: -ms-flexbox;\r\n  display: -webkit-box;\r\n  display: flex;\r\n}\r\n"},
        // A nested rule's declarations are prefixed in their place, and so are the outer
        // rule's after it.
        {"a {\n  & b {\n    border-radius: 1px;\n  }\n  border-radius: 3px;\n}\n",
         "a {\n  & b {\n    -webkit-border-radius: 1px;\n    -moz-border-radius: 1px;\n"
         "    border-radius: 1px;\n  }\n  -webkit-border-radius: 3px;\n"
         "  -moz-border-radius: 3px;\n  border-radius: 3px;\n}\n"},
        // No rules: the text as it was, its line breaks and final break kept.
        {"/* nothing */\n\n", "/* nothing */\n\n"},
        {"p { color: red }", "p { color: red }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Prefixize(QString::fromUtf8(c.Text)).toStdString(), c.Result);
    }
}

TEST(CssPrefixer, TwiceIsOnceAndLineBreaksStay) {
    QFile f(CorpusPath("javascript/bootstrap5/css/bootstrap.css"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "libjs-bootstrap5 is not installed";
    // The sheet with LF line breaks and a rule that surely needs prefixes, whatever the
    // installed version holds.
    const QString small = QStringLiteral("a {\n  transition: transform 1s;\n  display: flex;\n}\n");
    const QString sheet = QString::fromUtf8(f.readAll()).remove(u'\r') + small;
    const QString once = Prefixize(sheet);
    EXPECT_NE(once, sheet);
    EXPECT_FALSE(once.contains(u'\r'));
    EXPECT_EQ(once.endsWith(u'\n'), sheet.endsWith(u'\n'));
    EXPECT_TRUE(Prefixize(once) == once);
    EXPECT_EQ(Prefixize(Prefixize(small)), Prefixize(small));
}

// A sheet with one gradient syntax gets the others; a variant that differs from the standard
// gradient is rewritten from it; running the tool again changes nothing.
TEST(CssPrefixer, Gradients) {
    struct Case {
        const char* Text;
        const char* Result;
    };
    const Case cases[] = {
        {"a {\n  background-image: linear-gradient(to bottom, #fff, #000);\n}\n",
         "a {\n  background-image: -webkit-gradient(linear, left top, left bottom, color-stop(0, "
         "#fff), "
         "color-stop(1, #000));\n  background-image: -o-linear-gradient(top, #fff, #000);\n"
         "  background-image: -moz-linear-gradient(top, #fff, #000);\n"
         "  background-image: -webkit-linear-gradient(top, #fff, #000);\n"
         "  background-image: linear-gradient(to bottom, #fff, #000);\n}\n"},
        // The stale variant takes the standard gradient's stops.
        {"a {\n  background: -webkit-linear-gradient(top, #fff, #111);\n"
         "  background: linear-gradient(to bottom, #fff, #000);\n}\n",
         "a {\n  background: -webkit-linear-gradient(top, #fff, #000);\n"
         "  background: -webkit-gradient(linear, left top, left bottom, color-stop(0, #fff), "
         "color-stop(1, #000));\n  background: -o-linear-gradient(top, #fff, #000);\n"
         "  background: -moz-linear-gradient(top, #fff, #000);\n"
         "  background: linear-gradient(to bottom, #fff, #000);\n}\n"},
        // Only a vendor syntax: the others, the standard one last, after it.
        {"a {\n  background: -moz-linear-gradient(left, red, blue);\n  color: red;\n}\n",
         "a {\n  background: -moz-linear-gradient(left, red, blue);\n"
         "  background: -webkit-gradient(linear, left top, right top, color-stop(0, red), "
         "color-stop(1, blue));\n  background: -o-linear-gradient(left, red, blue);\n"
         "  background: -webkit-linear-gradient(left, red, blue);\n"
         "  background: linear-gradient(to right, red, blue);\n  color: red;\n}\n"},
        // An angle has no "-webkit-gradient" form; the rest of the value stays around the call.
        {"a {\n  background: url(x.png), linear-gradient(45deg, red, blue 80%) no-repeat;\n}\n",
         "a {\n  background: url(x.png), -o-linear-gradient(45deg, red, blue 80%) no-repeat;\n"
         "  background: url(x.png), -moz-linear-gradient(45deg, red, blue 80%) no-repeat;\n"
         "  background: url(x.png), -webkit-linear-gradient(45deg, red, blue 80%) no-repeat;\n"
         "  background: url(x.png), linear-gradient(45deg, red, blue 80%) no-repeat;\n}\n"},
        {"a {\n  background: radial-gradient(circle at top, red, blue);\n}\n",
         "a {\n  background: -o-radial-gradient(top, circle, red, blue);\n"
         "  background: -moz-radial-gradient(top, circle, red, blue);\n"
         "  background: -webkit-radial-gradient(top, circle, red, blue);\n"
         "  background: radial-gradient(circle at top, red, blue);\n}\n"},
        {"a {\n  background: repeating-linear-gradient(to right, red, red 10px, blue 20px);\n}",
         "a {\n  background: -o-repeating-linear-gradient(left, red, red 10px, blue 20px);\n"
         "  background: -moz-repeating-linear-gradient(left, red, red 10px, blue 20px);\n"
         "  background: -webkit-repeating-linear-gradient(left, red, red 10px, blue 20px);\n"
         "  background: repeating-linear-gradient(to right, red, red 10px, blue 20px);\n}"},
        // Not a property whose gradients are kept in step.
        {"a {\n  mask-image: linear-gradient(red, blue);\n}\n",
         "a {\n  mask-image: linear-gradient(red, blue);\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString once = Prefixize(QString::fromUtf8(c.Text));
        EXPECT_EQ(once.toStdString(), c.Result);
        EXPECT_EQ(Prefixize(once).toStdString(), c.Result);
    }
}

TEST(CssPrefixer, StyleElementsOfAPage) {
    const QString page = QStringLiteral(
        "<p>border-radius: 1px</p>\n<style>\na {\n  border-radius: 3px;\n}\n</style>\n");
    QString result;
    PrefixizeStyleAttributes(page, IniFile, QString(), result);
    EXPECT_EQ(result, QStringLiteral("<p>border-radius: 1px</p>\n<style>\na {\n  "
                                     "-webkit-border-radius: 3px;\n  -moz-border-radius: 3px;\n"
                                     "  border-radius: 3px;\n}\n</style>\n"));
    // A missing data file gives no edits.
    QString same;
    PrefixizeCss(QStringLiteral("a{border-radius:1px}\n"), QStringLiteral("/nonexistent.ini"),
                 QString(), same);
    EXPECT_EQ(same, QStringLiteral("a{border-radius:1px}\n"));
}

} // namespace
