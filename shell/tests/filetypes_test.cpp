// Document types by file name, from the built-in file-type groups and from lists a user edited.
#include "shell/filetypes.h"

#include <gtest/gtest.h>

namespace {

// Checks which document type a file name gets from FileTypeGroups, first with the built-in groups
// and then after a test has edited them. The table is a global, so the fixture rebuilds it with
// InitFileTypeGroups before and after each test. Tests fetch a group by name through Group, change
// its Extensions in place and ask GetDocTypeForFile again, which must see the edit without a
// reload.
class FileTypes : public ::testing::Test {
protected:
    void SetUp() override { InitFileTypeGroups(); }
    void TearDown() override { InitFileTypeGroups(); }
    static TSupportedFileType& Group(const char* Name) {
        for (TSupportedFileType& g : FileTypeGroups) {
            if (g.Name == QLatin1String(Name))
                return g;
        }
        // An unknown name throws, so a misspelt group ends the test instead of editing nothing.
        throw std::runtime_error(Name);
    }
};

TEST_F(FileTypes, EveryGroupGivesItsTypeWhateverTheCase) {
    const struct {
        const char* File;
        int DocType;
    } cases[] = {
        {"index.php", dtPHP},
        {"/srv/www/index.PHP", dtPHP},
        {"lib.inc", dtPHP},
        {"a.Class", dtPHP},
        {"page.Vue", dtHTML},
        {"x.XHTML", dtHTML},
        {"site.css", dtCSS},
        {"main.SCSS", dtSass},
        {"theme.less", dtLess},
        {"app.mjs", dtJavaScript},
        {"data.json", dtJavaScript},
        {"c.CJS", dtJavaScript},
        {"page.tpl", dtSmarty},
        {"base.twig", dtTwig},
        {"feed.xsl", dtXML},
        {"dump.sql", dtSQL},
        {"notes.txt", dtText},
        {"run.BAT", dtText},
        {"logo.svg", dtSVG},
        {"README.md", dtMarkdown},
        {"doc.mkdn", dtMarkdown},
        {".htaccess", dtApache},
        {"/etc/HTTPD.CONF", dtApache},
        {"x.htaccess", dtDefault},
        {"notes", dtDefault},
        {"archive.tar.gz", dtDefault},
        {"dir.php/file", dtDefault},
        {"FTP::site\\www|index.php", dtPHP},
        {"file.", dtDefault},
        {"", dtDefault},
        {"a.php,", dtDefault},
    };
    // The last rows hold the edges: a dot in a folder name gives no extension, and the comma in
    // "a.php," must not match within the comma-separated list.
    for (const auto& c : cases)
        EXPECT_EQ(GetDocTypeForFile(QString::fromUtf8(c.File)), c.DocType) << c.File;
}

TEST_F(FileTypes, EditedListsKeepTheirRules) {
    // Items are not trimmed: " inc" names no extension.
    Group("PHP").Extensions = QStringLiteral("php, inc");
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("a.inc")), dtDefault);
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("a.php")), dtPHP);

    // An extension in two groups: the later group in table order wins.
    Group("PHP").Extensions = QStringLiteral("php,inc");
    Group("Text").Extensions += QStringLiteral(",inc");
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("a.inc")), dtText);

    // "<none>" takes the files without extension.
    Group("Text").Extensions += QStringLiteral(",<none>");
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("/home/me/notes")), dtText);
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("/home/me/notes.unknown")), dtDefault);
    // A group that lists the name itself beats the Apache rule.
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral(".htaccess")), dtApache);
    Group("Text").Extensions += QStringLiteral(",htaccess");
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral(".htaccess")), dtText);
    // As a listed extension, htaccess now covers x.htaccess too, which the Apache rule left at
    // dtDefault.
    EXPECT_EQ(GetDocTypeForFile(QStringLiteral("x.htaccess")), dtText);
}

TEST_F(FileTypes, NamesAndTypesAndTheParserTable) {
    EXPECT_EQ(GetDocTypeName(dtPHP), QStringLiteral("PHP"));
    EXPECT_EQ(GetDocTypeName(dtApache), QStringLiteral("Apache Config"));
    // No group carries dtVBScript, so the fallback name comes back.
    EXPECT_EQ(GetDocTypeName(dtVBScript), QStringLiteral("default"));
    EXPECT_EQ(GetDocTypeByName(QStringLiteral("JavaScript")), dtJavaScript);
    // The lookup by name minds letter case: "php" is not "PHP", and 0 means not found.
    EXPECT_EQ(GetDocTypeByName(QStringLiteral("php")), 0);

    ASSERT_EQ(FileTypeGroups.size(), 14);
    ASSERT_EQ(ParserDataTable.size(), 14);
    for (int i = 0; i < FileTypeGroups.size(); ++i) {
        // A group finds its parser entry by position, so both tables must keep the same order and
        // length.
        EXPECT_EQ(FileTypeGroups[i].ParserDataIndex, i);
        EXPECT_EQ(ParserDataTable[i].ParserName, FileTypeGroups[i].Name);
        EXPECT_TRUE(ParserDataTable[i].CustomParser.isEmpty());
    }
    EXPECT_FALSE(Group("SASS").SeparateAssoc);
    EXPECT_FALSE(Group("Apache Config").SeparateAssoc);
    EXPECT_TRUE(Group("Markdown").SeparateAssoc);
    EXPECT_EQ(ParserComponentName(FileTypeGroupForFile(QStringLiteral("a.scss"))),
              QStringLiteral("SassParser"));

    // A group added later starts without its own association class.
    TSupportedFileType extra;
    extra.Name = QStringLiteral("Extra");
    extra.SeparateAssoc = true;
    AddFileTypeGroup(extra);
    // AddFileTypeGroup clears the flag even though the caller set it to true.
    EXPECT_FALSE(FileTypeGroups.back().SeparateAssoc);
}

} // namespace
