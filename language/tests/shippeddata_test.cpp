// The generated data files the program ships, read through the program's own readers from the
// data folder the build lays beside the test program: the XHTML 1.0 markup definitions, the
// browser support of CSS properties, and the colour names and palettes.
#include "language/authoringdefs.h"
#include "language/cssreaders.h"
#include "language/markupdefs.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Names(const QStringList& Lines) {
    QStringList names;
    for (const QString& line : Lines)
        names << line.section(u'=', 0, 0);
    return names;
}

TEST(ShippedData, XhtmlDefinitionsOpenForAnXhtmlDocument) {
    const QString page = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
        "  \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<html></html>");
    const QString docType = DetectDocType(page);
    ASSERT_EQ(docType, QStringLiteral("XHTML 1.0"));
    ASSERT_TRUE(DataFileExists(MarkupDefinitionsFile(docType)));
    const auto defs = CachedDataFile(MarkupDefinitionsFile(docType));

    QStringList tags;
    defs->ReadSectionValues(QStringLiteral("%tags"), tags);
    EXPECT_TRUE(tags.contains(QStringLiteral("font")));
    EXPECT_TRUE(tags.contains(QStringLiteral("frameset")));
    EXPECT_FALSE(tags.contains(QStringLiteral("video")));
    EXPECT_FALSE(tags.contains(QStringLiteral("section")));
    // Every listed tag has its section, and every element that is not empty needs its end tag.
    for (const QString& tag : tags) {
        ASSERT_TRUE(defs->ValueExists(tag, QStringLiteral("%endtag"))) << tag.toStdString();
        const int endTag = defs->ReadInteger(tag, QStringLiteral("%endtag"), -1);
        EXPECT_TRUE(endTag == 0 || endTag == 1) << tag.toStdString();
    }
    EXPECT_EQ(defs->ReadInteger(QStringLiteral("br"), QStringLiteral("%endtag"), -1), 0);
    EXPECT_EQ(defs->ReadInteger(QStringLiteral("p"), QStringLiteral("%endtag"), -1), 1);
    EXPECT_EQ(defs->ReadInteger(QStringLiteral("LI"), QStringLiteral("%endtag"), -1), 1);

    const QStringList img = Names(TagAttributeLines(*defs, QStringLiteral("IMG"), true));
    for (const char* kept : {"src", "alt", "usemap", "border", "xml:lang", "onclick"})
        EXPECT_TRUE(img.contains(QLatin1String(kept))) << kept;
    for (const char* gone : {"srcset", "loading", "crossorigin", "hidden", "onauxclick"})
        EXPECT_FALSE(img.contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(img.indexOf(QStringLiteral("onclick")) > img.indexOf(QStringLiteral("width")))
        << "event attributes come last";

    const QStringList input = TagAttributeLines(*defs, QStringLiteral("input"), true);
    EXPECT_TRUE(input.contains(QStringLiteral("type=<inputtype>")));
    EXPECT_EQ(defs->ReadString(QStringLiteral("%types"), QStringLiteral("<inputtype>")),
              QStringLiteral("button|checkbox|file|hidden|image|password|radio|reset|submit|text"));
    EXPECT_FALSE(Names(input).contains(QStringLiteral("placeholder")));
    const QStringList body = Names(TagAttributeLines(*defs, QStringLiteral("body"), true));
    EXPECT_TRUE(body.contains(QStringLiteral("bgcolor")));
    EXPECT_TRUE(body.contains(QStringLiteral("onload")));
}

TEST(ShippedData, BrowserSupportOfProperties) {
    ASSERT_TRUE(DataFileExists(CompatFile()));
    const auto compat = CachedDataFile(CompatFile());
    // Chrome, Internet Explorer, Firefox, Safari, Safari on iOS, Opera.
    const QStringList display = CompatSupport(*compat, QStringLiteral("display"));
    ASSERT_EQ(display.size(), 6);
    for (const QString& v : display)
        EXPECT_GT(CompatVersion(v), 0) << v.toStdString();
    EXPECT_EQ(CompatSupport(*compat, QStringLiteral("grid"))[1], QStringLiteral("0")); // no IE
    EXPECT_EQ(CompatSupport(*compat, QStringLiteral("no-such-property")),
              QStringList(6, QStringLiteral("0")));
    // Long-supported prefixes are hidden; one that a browser still lacks unprefixed is kept.
    EXPECT_TRUE(IsObsoleteVendorProperty(compat.get(), QStringLiteral("-webkit-border-radius")));
    EXPECT_TRUE(IsObsoleteVendorProperty(compat.get(), QStringLiteral("-moz-box-sizing")));
    EXPECT_FALSE(IsObsoleteVendorProperty(compat.get(), QStringLiteral("-webkit-user-select")));
    EXPECT_FALSE(IsObsoleteVendorProperty(compat.get(), QStringLiteral("-webkit-grid")));
}

// The palettes the colour picker lists: each named section holds its grid size and only
// colours it can show, no more than fit.
TEST(ShippedData, ColourPalettes) {
    const auto colors = CachedDataFile(ColorsFile());
    QStringList palettes;
    colors->ReadSectionValues(QStringLiteral("Palettes"), palettes);
    ASSERT_FALSE(palettes.isEmpty());
    for (const QString& palette : palettes) {
        const int cols = colors->ReadInteger(palette, QStringLiteral("%cols"), 10);
        const int rows = colors->ReadInteger(palette, QStringLiteral("%rows"), 10);
        QStringList lines;
        colors->ReadSectionValues(palette, lines);
        int count = 0;
        for (const QString& line : lines) {
            if (line.contains(u'%'))
                continue;
            EXPECT_NE(HtmlToColor(line), TColorValue(ColorNone))
                << palette.toStdString() << ": " << line.toStdString();
            ++count;
        }
        EXPECT_GT(count, 0) << palette.toStdString();
        EXPECT_LE(count, cols * rows) << palette.toStdString();
    }
    // Every named colour has its one name, which leads back to it.
    QStringList names;
    colors->ReadSectionValues(QStringLiteral("NameToColor"), names);
    ASSERT_GT(names.size(), 140);
    for (const QString& line : names) {
        const QString hex = line.section(u'=', 1);
        const QString name = ColorToName(hex);
        EXPECT_EQ(NameToColor(name), hex) << line.toStdString();
    }
}

} // namespace
