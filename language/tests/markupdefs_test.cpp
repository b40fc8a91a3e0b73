/*
 * Checks the helpers that work on markup definitions and doctypes. Tag definitions are read as
 * lines from a section of a data file; lines starting with "#" pull in other sections, and the
 * expanded attribute lines can then be sorted, stripped of their flags and classified by value
 * type. Tests that need the data file share a fixture that opens it, while the tests of pure
 * string functions stand alone. The doctype tests cover both finding the declaration in a text and
 * naming the markup language from it.
 */
#include "language/markupdefs.h"

#include "foundation/datafiles.h"

#include <gtest/gtest.h>

namespace {

QStringList List(std::initializer_list<const char*> Items) {
    QStringList list;
    for (const char* item : Items)
        list << QString::fromUtf8(item);
    return list;
}

class MarkupDefs : public testing::Test {
protected:
    // CORVEL_TEST_DATA has to be a string literal, since it is joined with the file name at
    // compile time. GoogleTest builds a new fixture for each test, so each one starts with a
    // freshly opened file.
    TMemDataFile Defs{QStringLiteral(CORVEL_TEST_DATA "/defs_markup.ini")};
};

TEST_F(MarkupDefs, IncludesAreExpandedInPlaceAndNested) {
    ASSERT_TRUE(Defs.SectionExists(QStringLiteral("a")));
    QStringList lines;
    Defs.ReadSectionValues(QStringLiteral("a"), lines);
    // The added lines cover three cases: an empty line is kept, an include of an unknown section
    // vanishes, and a plain line after it is still reached.
    lines.append(QString());
    lines.append(QStringLiteral("#missing"));
    lines.append(QStringLiteral("title=<text>"));
    ExpandTagDefIncludes(Defs, lines);
    EXPECT_EQ(lines, List({"%endtag=1", "href=<url>,r", "id=<text>", "class=<class>",
                           "onclick=<event>", "onload=<event>", "", "title=<text>"}));
}

// Without a limit this expansion would never end. Each round leaves one x=1 behind, so the list
// grows to 1001 such lines plus the three it began with.
TEST_F(MarkupDefs, ACycleOfIncludesEnds) {
    QStringList lines = List({"#loop", "#core", "tail=1"});
    ExpandTagDefIncludes(Defs, lines);
    // 1001 expansions of the cycle, then everything from there on stays as it is.
    ASSERT_EQ(lines.size(), 1001 + 3);
    EXPECT_EQ(lines.count(QStringLiteral("x=1")), 1001);
    // The limit counts for the whole list, not for each include, so "#core" stays as text although
    // it was not expanded even once.
    EXPECT_EQ(lines.mid(1001), List({"#loop", "#core", "tail=1"}));
}

// Both groups are sorted by themselves: the plain attributes come first, then the events, with
// onblur before onclick.
TEST_F(MarkupDefs, EventAttributesSortLast) {
    QStringList lines = List({"onclick=<event>", "href=<url>", "Alt=x", "onblur=<event>", "b=1"});
    SortEventAttributesLast(lines);
    EXPECT_EQ(lines, List({"Alt=x", "b=1", "href=<url>", "onblur=<event>", "onclick=<event>"}));
    QStringList empty;
    SortEventAttributesLast(empty);
    EXPECT_TRUE(empty.isEmpty());
}

// Only the lower-case flags ",r" and ",d" are removed, several in a row if need be, and also when
// they stand before the value, as in "name=,r<text>".
TEST(MarkupDefStrings, FlagsAreStripped) {
    const struct {
        const char* Definition;
        const char* Expected;
    } cases[] = {
        {"href=<url>,r", "href=<url>"},         {"clear=left|all,d", "clear=left|all"},
        {"src=<url>,r,d", "src=<url>"},         {"name=,r<text>", "name=<text>"},
        {"size=<text>,R,D", "size=<text>,R,D"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripAttrDefFlags(QString::fromUtf8(c.Definition)), QString::fromUtf8(c.Expected))
            << c.Definition;
}

TEST_F(MarkupDefs, ValueTypes) {
    const struct {
        const char* TypeText;
        // 0 reads TypeText as an attribute's value type, 1 as a tag name.
        int Mode;
        // -1 means there is nothing to offer. A placeholder has its own type only when it stands
        // alone: "<url>" is 4, but "<url>|<align>" is a list and gives 0.
        int Type;
        const char* Expanded;
    } cases[] = {
        {"", 0, -1, ""},
        {"<url>", 0, 4, "<url>"},
        {"<imageurl>", 0, 5, "<imageurl>"},
        {"<color>", 0, 3, "<color>"},
        {"<font>", 0, 7, "<font>"},
        {"<event>", 0, 2, "<event>"},
        {"<boolean>", 0, 1, "<boolean>"},
        {"<style>", 0, 0, "<style>"},
        {"<class>", 0, 0, "<class>"},
        {"<text>", 0, 0, "<text>"},
        // Lists, written out or through "%types", and free text.
        {"left|right|center", 0, 0, "left|right|center"},
        {"<align>", 0, 0, "left|right|center"},
        {"<url>|<align>", 0, 0, "<url>|left|right|center"},
        {"auto", 0, 0, "auto"},
        // The type is the one named, even when it expands to another.
        {"<link>", 0, 0, "<url>"},
        {"<empty>", 0, -1, ""},
        // Tags: an end tag (8) or none (9); the section name is the lower-cased tag.
        {"A", 1, 8, ""},
        {"BR", 1, 9, ""},
        {"nosuchtag", 1, 9, ""},
        {"", 1, -1, ""},
    };
    for (const auto& c : cases) {
        // Must be overwritten in each case, with an empty text for the tags.
        QString expanded = QStringLiteral("stale");
        EXPECT_EQ(GetAttrValueType(Defs, QString::fromUtf8(c.TypeText), c.Mode, expanded), c.Type)
            << c.TypeText << " mode " << c.Mode;
        EXPECT_EQ(expanded, QString::fromUtf8(c.Expanded)) << c.TypeText;
    }
}

// Only a text of exactly one known character counts; " 1" and "10" give 0. The two functions
// differ for "0": the full one returns 3, while the short one returns 0, the same as for an
// unknown code.
TEST(MarkupDefStrings, ItemCodes) {
    const struct {
        const char* Code;
        int Full;
        int Short;
    } cases[] = {
        {"1", 1, 1}, {"2", 2, 2}, {"0", 3, 0}, {"", 0, 0}, {"3", 0, 0}, {"10", 0, 0}, {" 1", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeItemCode(QString::fromUtf8(c.Code)), c.Full) << c.Code;
        EXPECT_EQ(DecodeItemCodeShort(QString::fromUtf8(c.Code)), c.Short) << c.Code;
    }
}

TEST(MarkupDefStrings, DocTypeDeclaration) {
    const struct {
        const char* Text;
        // Counts from 1, and the length includes both angle brackets. In the second row a line
        // break and two blanks come first, so the start is 4. A declaration that is missing or has
        // no ">" gives 0 for both.
        int Start;
        int Length;
    } cases[] = {
        {"<!DOCTYPE html>", 1, 15},
        // The keyword in any letter case.
        {"\n  <!doctype html>\n<html>", 4, 15},
        {"x<!DocType html PUBLIC \"a\">", 2, 26},
        {"<!DOCTYPE html", 0, 0},
        {"<html><!-- DOCTYPE --></html>", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        int start = -1, length = -1;
        FindDocTypeDecl(QString::fromUtf8(c.Text), start, length);
        EXPECT_EQ(start, c.Start) << c.Text;
        EXPECT_EQ(length, c.Length) << c.Text;
    }
}

// The name comes from the text after "//DTD", up to the version number. A bare html doctype counts
// as HTML 5, and another root such as svg gives an empty name. The same DTD text outside a doctype
// is ignored.
TEST(MarkupDefStrings, DocTypeNamesTheMarkupLanguage) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Strict//EN' "
         "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd'>\n<html>",
         "XHTML 1.0"},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", "HTML 4.01"},
        {"<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
         "\"http://www.wapforum.org/DTD/wml_1.1.xml\">",
         "WML 1.1"},
        {"<!DOCTYPE html>\n<html lang=\"en\">", "HTML 5"},
        {"<!DOCTYPE HTML>", "HTML 5"},
        {"<!doctype html>\n<html>", "HTML 5"},
        {"  <!DocType html><p>", "HTML 5"},
        {"<!DOCTYPE svg>", ""},
        {"<!DOCTYPE html", ""},
        {"<html><p>//dtd html 4.01</p></html>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectDocType(QString::fromUtf8(c.Text)).toStdString(), c.Expected) << c.Text;
}

} // namespace
