#include "language/cssprefixer.h"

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
        // Alternatives land in the reverse order of the data file's list.
        {"a {\r\n  display: flex;\r\n}\r\n",
         "a {\r\n  display: -ms-flexbox;\r\n  display: -webkit-box;\r\n  display: flex;\r\n}\r\n"},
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
    QFile f(QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "libjs-bootstrap5 is not installed";
    const QString sheet = QString::fromUtf8(f.readAll());
    ASSERT_FALSE(sheet.contains(u'\r'));
    const QString once = Prefixize(sheet);
    EXPECT_NE(once, sheet);
    EXPECT_FALSE(once.contains(u'\r'));
    EXPECT_EQ(once.endsWith(u'\n'), sheet.endsWith(u'\n'));
    EXPECT_TRUE(Prefixize(once) == once);
    const QString small = QStringLiteral("a {\n  transition: transform 1s;\n  display: flex;\n}\n");
    EXPECT_EQ(Prefixize(Prefixize(small)), Prefixize(small));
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
