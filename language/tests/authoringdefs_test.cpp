/*
 * Checks the readers of tag attributes, of the CSS property model and of browser support data,
 * first on small texts built in memory and then on real files. The in-memory tests turn a text
 * into a data file object and compare whole result lists, so order and duplicates count as well as
 * content. The file tests point the process-wide definitions folder at a temporary directory,
 * write files there and check that the caches return the same object until a file changes. The
 * read counter is shared by the whole process too, so they compare differences from a starting
 * value.
 */
#include "language/authoringdefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates the parent folders first, since opening a file for writing does not. The result is false
// when the open fails or fewer bytes are accepted than given. The file closes on return, so a
// reader that follows sees the whole text.
bool WriteText(const QString& Path, const QByteArray& Text) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(Text) == Text.size();
}

// Splits at each line feed, so a text that ends with one also gives a last, empty line.
std::unique_ptr<TMemDataFile> DataFile(const QByteArray& Text) {
    auto file = std::make_unique<TMemDataFile>(QString());
    file->SetStrings(QString::fromUtf8(Text).split(u'\n'));
    return file;
}

// A data folder of its own for each test, put back afterwards.
class DefinitionFolder : public testing::Test {
protected:
    // The assertion ends the set-up before the folder is switched, and the test body is then
    // skipped.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetDefinitionsDataFolder(Dir.path());
    }
    // The folder setting outlives the fixture object, so it has to be reset here, before Dir
    // deletes the directory it names.
    void TearDown() override { SetDefinitionsDataFolder(QString()); }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    // Each test gets a new fixture object, so files and folders written by one test are gone
    // before the next starts.
    QTemporaryDir Dir;
};

TEST(TagAttributes, IncludesExpandFlagsGoAndPercentKeysAreDropped) {
    const auto markup = DataFile("[IMG]\n"
                                 "%endtag=0\n"
                                 "SRC,r=<url>\n"
                                 "#core\n"
                                 "onload=<event>\n"
                                 "Border,d=<number>\n"
                                 "usemap,r,d=<url>\n"
                                 "[#core]\n"
                                 "id=<id>\n"
                                 "onclick=<event>\n"
                                 "class=<class>\n");
    // The section is found in either letter case; events sort last.
    EXPECT_EQ(TagAttributeLines(*markup, QStringLiteral("img"), true),
              QStringList({"border=<number>", "class=<class>", "id=<id>", "src=<url>",
                           "usemap=<url>", "onclick=<event>", "onload=<event>"}));
    // The names now keep their case but the order is unchanged, so sorting ignores case: a plain
    // code-unit order would put "Border" and "SRC" ahead of "class".
    EXPECT_EQ(TagAttributeLines(*markup, QStringLiteral("IMG"), false),
              QStringList({"Border=<number>", "class=<class>", "id=<id>", "SRC=<url>",
                           "usemap=<url>", "onclick=<event>", "onload=<event>"}));
    // An unknown section gives an empty list, not an error.
    EXPECT_TRUE(TagAttributeLines(*markup, QStringLiteral("video"), true).isEmpty());
    // A flag is stripped from the name only: a value that happens to hold ",r" keeps it.
    const auto odd = DataFile("[p]\nalign=left,right\n");
    EXPECT_EQ(TagAttributeLines(*odd, QStringLiteral("p"), true), QStringList{"align=left,right"});
}

// "href" comes once from the section itself and once through the included "#g"; merging the two
// would change the expected list.
TEST(TagAttributes, AnAttributeListedTwiceStaysTwice) {
    const auto markup = DataFile("[a]\nhref=<url>\n#g\n[#g]\nhref=<url>\n");
    EXPECT_EQ(TagAttributeLines(*markup, QStringLiteral("a"), true),
              QStringList({"href=<url>", "href=<url>"}));
}

TEST(CssModel, ShorthandsTheirPartsAndGroups) {
    const auto css = DataFile("[%properties]\n"
                              "border\n"
                              "color\n"
                              "font\n"
                              "marker\n"
                              "inset\n"
                              "[%groups]\n"
                              "box=Box\n"
                              "text=Text\n"
                              "[%units]\n"
                              "<length>=px|em|%\n"
                              "<time>=s|ms\n"
                              "[border]\n"
                              "value=<mixed>|none\n"
                              "group=box\n"
                              "sub1=border-width, <length>|thin\n"
                              "sub2=border-style,none|solid\n"
                              "sub3=border-color,<color>\n"
                              "[color]\n"
                              "value=<color>\n"
                              "group=text\n"
                              "[font]\n"
                              "value=<mixed>\n"
                              "sub1=font-size,<length>\n"
                              "sub3=font-family,<font>\n"
                              "[marker]\n"
                              "value=<mixed>|a|b\n"
                              "sub1=nocomma\n"
                              "sub2=marker-start,<url>\n"
                              "[inset]\n"
                              "value=<length>|<mixed>|auto\n");
    // The null second argument means no support data, so no property is filtered out and all five
    // names listed under "[%properties]" stay.
    const TCssModel model = ReadCssModel(*css, nullptr);
    ASSERT_EQ(model.Groups.size(), 2);
    EXPECT_EQ(model.Groups[1].Id, QStringLiteral("text"));
    EXPECT_EQ(model.Groups[1].Caption, QStringLiteral("Text"));
    ASSERT_EQ(model.Properties.size(), 5);

    // The rows stand in the order of "[%properties]", because the loop below pairs them with the
    // model by index. In the first one "<mixed>|none" leaves the type "none", and the blank after
    // the comma in "border-width, <length>|thin" is dropped.
    const struct {
        const char* Name;
        const char* Type;
        bool Shorthand;
        QStringList Parts;
    } expected[] = {
        {"border",
         "none",
         true,
         {"border-width=<length>|thin", "border-style=none|solid", "border-color=<color>"}},
        {"color", "<color>", false, {}},
        // A missing sub2 ends the parts even with a sub3; "<mixed>" alone leaves no type.
        {"font", "", true, {"font-size=<length>"}},
        // A part without a comma is passed over; the ones after it still count.
        {"marker", "a|b", true, {"marker-start=<url>"}},
        // Only a leading "<mixed>" makes a shorthand.
        {"inset", "<length>|auto", false, {}},
    };
    // The size assertion above keeps this index in range; the trace adds the property's name to a
    // failure message.
    for (int i = 0; i < 5; ++i) {
        const TCssProperty& p = model.Properties[i];
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(p.Name, QLatin1String(expected[i].Name));
        EXPECT_EQ(p.Type, QLatin1String(expected[i].Type));
        EXPECT_EQ(p.Shorthand, expected[i].Shorthand);
        QStringList parts;
        for (const TCssPart& part : p.Parts)
            parts << part.Name + u'=' + part.Type;
        EXPECT_EQ(parts, expected[i].Parts);
    }
    EXPECT_EQ(model.Properties[0].Group, QStringLiteral("box"));

    // Number types sit at fixed places, not in file order: "<length>" is the first unit line yet
    // has index 1. Index 0 has no line in this data and so no units, while index 8 has a title
    // although no line mentions it, so titles do not come from the file.
    EXPECT_EQ(model.NumberTypes[1].Name, QStringLiteral("<length>"));
    EXPECT_EQ(model.NumberTypes[1].Title, QStringLiteral("Length..."));
    EXPECT_EQ(model.NumberTypes[1].Typestr, QStringLiteral("px|em|%"));
    EXPECT_EQ(model.NumberTypes[2].Typestr, QStringLiteral("s|ms"));
    EXPECT_EQ(model.NumberTypes[8].Title, QStringLiteral("Flex factor..."));
    EXPECT_TRUE(model.NumberTypes[0].Typestr.isEmpty());
}

TEST(Compat, VersionsAndTheVendorRule) {
    // One trailing "+" is accepted, as in "4+", which gives 4. Text that is not a whole number
    // gives 0, so "12.1" is not cut down to 12.
    const struct {
        const char* Value;
        int Version;
    } versions[] = {{"4+", 4}, {"9", 9}, {"1", 1}, {"@", 0},
                    {"0", 0},  {"", 0},  {"x", 0}, {"12.1", 0}};
    for (const auto& v : versions)
        EXPECT_EQ(CompatVersion(QLatin1String(v.Value)), v.Version) << v.Value;

    const auto compat = DataFile("[transform]\n"
                                 "CH=4\nIE=10\nFF=16\nOP=15\nSF=4\niP=3\n"
                                 "[filter]\n"
                                 "CH=4\nIE=@\nFF=16\nOP=15\nSF=4\niP=3\n"
                                 "[animation]\n"
                                 "CH=43\nIE=10\nFF=16+\nOP=30\nSF=9\n"
                                 "[hyphens]\n"
                                 "CH=55\nIE=10\nFF=6\nOP=42\nSF=5\niP=4\n");
    // The section looked up is the name after its vendor prefix, so "-webkit-transform" and
    // "-ms-transform" are both judged by "[transform]".
    const struct {
        const char* Name;
        bool Obsolete;
    } cases[] = {
        {"-webkit-transform", true},
        {"-ms-transform", true},
        {"transform", false},          // no prefix
        {"-webkit-filter", false},     // IE only partly
        {"-webkit-animation", false},  // no iP key: "0"
        {"-webkit-hyphens", false},    // CH 55: too recent
        {"-webkit-box-shadow", false}, // no section
        {"-transform", false},         // one dash: the whole name, no section
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsObsoleteVendorProperty(compat.get(), QLatin1String(c.Name)), c.Obsolete)
            << c.Name;
        // Without support data no name counts as obsolete.
        EXPECT_FALSE(IsObsoleteVendorProperty(nullptr, QLatin1String(c.Name))) << c.Name;
    }
    // The result has its own fixed order, CH, IE, FF, SF, iP, OP, whatever the order in the file.
    // Values stay as written, "16+" included, and the absent iP gives "0".
    EXPECT_EQ(CompatSupport(*compat, QStringLiteral("animation")),
              QStringList({"43", "10", "16+", "9", "0", "30"}));

    // The same rule applied while a model is read: only "-webkit-transform" goes, and the
    // remaining names keep their order.
    const auto css = DataFile("[%properties]\n-webkit-transform\ntransform\n"
                              "-webkit-filter\n");
    QStringList kept;
    for (const TCssProperty& p : ReadCssModel(*css, compat.get()).Properties)
        kept << p.Name;
    EXPECT_EQ(kept, QStringList({"transform", "-webkit-filter"}));
    EXPECT_EQ(ReadCssModel(*css, nullptr).Properties.size(), 3);
}

TEST_F(DefinitionFolder, AFileIsReadOnceAndAgainWhenItChanges) {
    const QString file = MarkupDefinitionsFile(QStringLiteral("HTML 5"));
    EXPECT_EQ(file, Path(QStringLiteral("mldefs/HTML 5.ini")));
    ASSERT_TRUE(WriteText(file, "[p]\nalign=left\n"));
    // Taken after the file is written but before the first request, so the differences below count
    // this test's reads alone.
    const qint64 before = DefinitionFileReads();
    const auto first = CachedDataFile(file);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(CachedDataFile(file), first);
    // Eleven requests, the first and ten repeats, cost one read.
    EXPECT_EQ(DefinitionFileReads() - before, 1);
    EXPECT_EQ(first->ReadString(QStringLiteral("p"), QStringLiteral("align")),
              QStringLiteral("left"));

    // Another size: read again.
    ASSERT_TRUE(WriteText(file, "[p]\nalign=left|right\n"));
    // The new text is six bytes longer, so the change shows in the size even if both writes get
    // the same file time.
    const auto second = CachedDataFile(file);
    EXPECT_EQ(DefinitionFileReads() - before, 2);
    EXPECT_EQ(second->ReadString(QStringLiteral("p"), QStringLiteral("align")),
              QStringLiteral("left|right"));
    // The first reader keeps what it had.
    EXPECT_EQ(first->ReadString(QStringLiteral("p"), QStringLiteral("align")),
              QStringLiteral("left"));

    // Gone: an empty file, no read.
    ASSERT_TRUE(QFile::remove(file));
    // The result can still be dereferenced after the file is removed, so callers need no null
    // check, and the cached text is not served any more.
    const auto gone = CachedDataFile(file);
    EXPECT_FALSE(gone->SectionExists(QStringLiteral("p")));
    EXPECT_EQ(DefinitionFileReads() - before, 2);
}

// A parent path, a separator, an empty name and a leading dot each give an empty path from both
// functions.
TEST_F(DefinitionFolder, NamesThatLeaveTheirFolderNameNoFile) {
    for (const char* name : {"../secret", "a/b", "", ".hidden"}) {
        EXPECT_TRUE(MarkupDefinitionsFile(QLatin1String(name)).isEmpty()) << name;
        EXPECT_TRUE(CssDefinitionsFile(QLatin1String(name)).isEmpty()) << name;
    }
    // An empty path gives an empty data file rather than null, so a refused name can be passed
    // straight on to the cache.
    EXPECT_FALSE(CachedDataFile(QString())->SectionExists(QStringLiteral("p")));
}

TEST_F(DefinitionFolder, TheCssModelFollowsItsFiles) {
    const QString css = CssDefinitionsFile(QStringLiteral("CSS Actual"));
    ASSERT_TRUE(WriteText(css, "[%properties]\n-webkit-transform\ncolor\n"));
    const auto first = CachedCssModel(QStringLiteral("CSS Actual"));
    EXPECT_EQ(first->Properties.size(), 2);
    // The same object comes back while neither file has changed, so the model is not built again.
    EXPECT_EQ(CachedCssModel(QStringLiteral("CSS Actual")), first);

    // compat.ini appearing hides the old prefixed property.
    ASSERT_TRUE(WriteText(CompatFile(), "[transform]\nCH=4\nIE=10\nFF=16\nOP=15\nSF=4\niP=3\n"));
    // The style sheet definitions are untouched here, so the cached model has to depend on the
    // support file as well, including its absence at the first request.
    const auto second = CachedCssModel(QStringLiteral("CSS Actual"));
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(second->Properties.size(), 1);
    EXPECT_EQ(second->Properties[0].Name, QStringLiteral("color"));
}

} // namespace
