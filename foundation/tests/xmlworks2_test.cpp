/*
 * Saves, loads, escapes and compares XML collections, using small item classes declared here. An
 * item class returns a sorted list that ties element names to its fields, and a collection passes
 * its item class to the base constructor; reading and writing follow those lists and go down into
 * nested collections through object properties. Tests build or load a collection and then look at
 * its fields, its text or the bytes of a file, some of them against fixtures. Faulty text raises
 * an exception only after the readable rest is loaded, so several tests catch first and inspect
 * the collection afterwards.
 */
#include "foundation/datafiles_p.h"
#include "foundation/tests/testsupport.h"
#include "foundation/xmlfragment.h"
#include "foundation/xmlworks2.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <limits>

// Collections shaped like the program's stored files: the macro store (an item holding a nested
// collection of recorded operations) and the snippet library (folders nested in folders).

namespace {

// The enumerators count from 0 and OpNames lists their names by position, so both must keep the
// same order and length. oprJoin is 3, and OpNames[3] is its stored name.
enum class TOp {
    oprNavigate,
    oprInsert,
    oprDelete,
    oprJoin,
    oprBreak,
    oprInsertBlock,
    oprDeleteBlock,
    oprInsertObject,
    oprOther,
    oprBlockUndo,
    oprUpdateBlock,
    oprUpdateData,
    oprUpdateObject,
    oprUpdateParagraph,
    oprUpdateLine,
    oprUpdateLines,
    oprMacroNavigating,
    oprMacroDelete,
    oprKeyPressDoInsertString,
    oprMacroSelectBlock,
    oprMacroProcessBlock,
    oprMacroSetSelection,
    oprMacroProcessKey,
    oprLinesCollapsed
};

// These spellings are what the files contain, for prOperation and prCode alike. Changing one
// changes the stored form and makes files with the old spelling fail to read.
const QStringList OpNames = {"oprNavigate",
                             "oprInsert",
                             "oprDelete",
                             "oprJoin",
                             "oprBreak",
                             "oprInsertBlock",
                             "oprDeleteBlock",
                             "oprInsertObject",
                             "oprOther",
                             "oprBlockUndo",
                             "oprUpdateBlock",
                             "oprUpdateData",
                             "oprUpdateObject",
                             "oprUpdateParagraph",
                             "oprUpdateLine",
                             "oprUpdateLines",
                             "oprMacroNavigating",
                             "oprMacroDelete",
                             "oprKeyPressDoInsertString",
                             "oprMacroSelectBlock",
                             "oprMacroProcessBlock",
                             "oprMacroSetSelection",
                             "oprMacroProcessKey",
                             "oprLinesCollapsed"};

// One recorded operation, laid flat: points, selections and flags are separate scalar properties,
// with no nested object.
class TMacroOpCollectionItem : public TXMLCollectionItem {
public:
    // This string is more than a label: the element name is derived from it, here MacroOp, so
    // changing it changes the stored files.
    QString ClassName() const override { return "TMacroOpCollectionItem"; }
    const TXMLPropertyList& XMLProperties() const override {
        using C = TMacroOpCollectionItem;
        using K = TXMLPropertyKind;
        // Built on the first call and shared by every item of the class, which works because the
        // entries hold member pointers and not the address of an object. SortXMLProperties settles
        // the order, so the order of the lines below does not matter.
        static const TXMLPropertyList list = SortXMLProperties({
            XMLEnumProperty("prOperation", &C::FOperation, OpNames),
            XMLEnumProperty("prCode", &C::FCode, OpNames),
            XMLBooleanProperty("prLock", &C::FLock),
            XMLBooleanProperty("prSingleOp", &C::FSingleOp),
            XMLFieldProperty("prMultiCharUndo", K::Integer, &C::FMultiCharUndo),
            XMLBooleanProperty("prDataIsNil", &C::FDataIsNil),
            XMLFieldProperty("prDataAString", K::String, &C::FDataAString),
            XMLFieldProperty("prDataAData", K::String, &C::FDataAData),
            XMLFieldProperty("prDataPtX", K::Integer, &C::FDataPtX),
            XMLFieldProperty("prDataPtY", K::Integer, &C::FDataPtY),
            XMLFieldProperty("prDataLen", K::Integer, &C::FDataLen),
            XMLFieldProperty("prDataSel", K::Integer, &C::FDataSel),
            XMLBooleanProperty("prPPointIsNil", &C::FPPointIsNil),
            XMLFieldProperty("prPPointX", K::Integer, &C::FPPointX),
            XMLFieldProperty("prPPointY", K::Integer, &C::FPPointY),
            XMLFieldProperty("prDataCurSelType", K::Integer, &C::FDataCurSelType),
            XMLFieldProperty("prDataSelType", K::Integer, &C::FDataSelType),
            XMLFieldProperty("prDataCurPtX", K::Integer, &C::FDataCurPtX),
            XMLFieldProperty("prDataCurPtY", K::Integer, &C::FDataCurPtY),
            XMLFieldProperty("prDataCode", K::Integer, &C::FDataCode),
            XMLBooleanProperty("prDataCurEndOfLine", &C::FDataCurEndOfLine),
        });
        return list;
    }

    // The initial values are also what a loaded item keeps where an element is absent or its value
    // is refused. The test of an unknown name relies on oprNavigate staying in FCode.
    TOp FOperation = TOp::oprNavigate;
    TOp FCode = TOp::oprNavigate;
    bool FLock = false;
    bool FSingleOp = false;
    int FMultiCharUndo = 0;
    // Like FPPointIsNil this starts as true, and filling a data field does not clear it. Code that
    // builds an operation has to set it to false itself.
    bool FDataIsNil = true;
    QString FDataAString;
    QString FDataAData;
    int FDataPtX = 0, FDataPtY = 0, FDataLen = 0, FDataSel = 0;
    bool FPPointIsNil = true;
    int FPPointX = 0, FPPointY = 0;
    int FDataCurSelType = 0, FDataSelType = 0, FDataCurPtX = 0, FDataCurPtY = 0, FDataCode = 0;
    bool FDataCurEndOfLine = false;
};

class TMacroOpCollection : public TXMLCollection {
public:
    // The item class given here is what Add() creates, and that is why casting its result to
    // TMacroOpCollectionItem is valid.
    TMacroOpCollection() : TXMLCollection(XMLItemClass<TMacroOpCollectionItem>()) {}
    QString ClassName() const override { return "TMacroOpCollection"; }
    TMacroOpCollectionItem* Op(int i) const { return ItemAs<TMacroOpCollectionItem>(i); }
};

class TMacrosCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return "TMacrosCollectionItem"; }
    const TXMLPropertyList& XMLProperties() const override {
        using C = TMacrosCollectionItem;
        // prMacrosList is an object property: the operations are written as a nested collection
        // inside the element of the macro.
        static const TXMLPropertyList list = SortXMLProperties({
            XMLFieldProperty("prTitle", TXMLPropertyKind::String, &C::FTitle),
            XMLFieldProperty("prShortCut", TXMLPropertyKind::Integer, &C::FShortCut),
            XMLBooleanProperty("prSaveAfterExec", &C::FSaveAfterExec),
            XMLObjectProperty("prMacrosList", &C::FMacroList),
        });
        return list;
    }

    // An empty title element leaves this default in place, so a macro saved with an empty title
    // loads as "untitled".
    QString FTitle = "untitled";
    int FShortCut = 0;
    bool FSaveAfterExec = false;
    // Created together with the item, so callers can add operations at once without a null check.
    std::unique_ptr<TMacroOpCollection> FMacroList = std::make_unique<TMacroOpCollection>();
};

class TMacrosCollection : public TXMLCollection {
public:
    TMacrosCollection() : TXMLCollection(XMLItemClass<TMacrosCollectionItem>()) {}
    QString ClassName() const override { return "TMacrosCollection"; }
    TMacrosCollectionItem* Macro(int i) const { return ItemAs<TMacrosCollectionItem>(i); }
    // Add() returns the base item type, and the cast holds because the constructor above fixed the
    // item class. The collection owns the new item; the caller only borrows the pointer.
    TMacrosCollectionItem* AddMacro(const QString& title) {
        auto* m = static_cast<TMacrosCollectionItem*>(Add());
        m->FTitle = title;
        return m;
    }
};

// Both contents are stored twice, once plain and once between dots: "a" gives Contents1 "a" and
// Contents1Ex ".a.". With the dots in place, blanks and line breaks at the ends of the contents no
// longer stand at the ends of the element text. Either property sets the same field.
class TSnippetCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return "TSnippetCollectionItem"; }
    const TXMLPropertyList& XMLProperties() const override {
        using C = TSnippetCollectionItem;
        using K = TXMLPropertyKind;
        static const TXMLPropertyList list = SortXMLProperties({
            XMLFieldProperty("Title", K::String, &C::FTitle),
            XMLFieldProperty("Contents1", K::String, &C::FContents1),
            XMLAccessorProperty("Contents1Ex", K::String, &C::Contents1Ex, &C::SetContents1Ex),
            XMLFieldProperty("Contents2", K::String, &C::FContents2),
            XMLAccessorProperty("Contents2Ex", K::String, &C::Contents2Ex, &C::SetContents2Ex),
            XMLFieldProperty("ShCut", K::Integer, &C::FShCut),
            XMLFieldProperty("CallWord", K::String, &C::FCallWord),
        });
        return list;
    }
    QString Contents1Ex() const { return "." + FContents1 + "."; }
    void SetContents1Ex(const QString& v) { Unwrap(v, FContents1); }
    QString Contents2Ex() const { return "." + FContents2 + "."; }
    void SetContents2Ex(const QString& v) { Unwrap(v, FContents2); }
    // Removes one dot from each end, and leaves the field alone when either is missing. "..a.."
    // gives ".a." and ".." gives an empty string. The length check matters for a lone ".", which
    // starts and ends with the same dot and would otherwise empty the field.
    static void Unwrap(const QString& v, QString& part) {
        if (v.size() >= 2 && v.startsWith('.') && v.endsWith('.'))
            part = v.mid(1, v.size() - 2);
    }

    QString FTitle, FContents1, FContents2, FCallWord;
    int FShCut = 0;
};

class TSnippetCollection : public TXMLCollection {
public:
    TSnippetCollection() : TXMLCollection(XMLItemClass<TSnippetCollectionItem>()) {}
    QString ClassName() const override { return "TSnippetCollection"; }
};

// Folders hold collections of folders, so the two classes need each other. This declaration breaks
// the circle; the parts that need the full collection type are defined after both classes.
class TFolderCollection;

class TFolderCollectionItem : public TXMLCollectionItem {
public:
    TFolderCollectionItem();
    QString ClassName() const override { return "TFolderCollectionItem"; }
    const TXMLPropertyList& XMLProperties() const override;

    QString FTitle;
    bool FExpanded = false;
    // It has no initialiser here, unlike FSnippets, because TFolderCollection is still incomplete
    // at this point. The constructor fills it.
    std::unique_ptr<TFolderCollection> FSubFolders;
    std::unique_ptr<TSnippetCollection> FSnippets = std::make_unique<TSnippetCollection>();
};

class TFolderCollection : public TXMLCollection {
public:
    TFolderCollection() : TXMLCollection(XMLItemClass<TFolderCollectionItem>()) {}
    QString ClassName() const override { return "TFolderCollection"; }
    TFolderCollectionItem* Folder(int i) const { return ItemAs<TFolderCollectionItem>(i); }
};

// Making a folder also makes an empty collection for its subfolders. That collection creates no
// items of its own, so the construction stops after one level instead of recursing.
TFolderCollectionItem::TFolderCollectionItem()
    : FSubFolders(std::make_unique<TFolderCollection>()) {}

const TXMLPropertyList& TFolderCollectionItem::XMLProperties() const {
    using C = TFolderCollectionItem;
    // After sorting, the elements come out as Expanded, Snippets, SubFolders, Title, whatever the
    // order of these lines.
    static const TXMLPropertyList list = SortXMLProperties({
        XMLFieldProperty("Title", TXMLPropertyKind::String, &C::FTitle),
        XMLObjectProperty("SubFolders", &C::FSubFolders),
        XMLObjectProperty("Snippets", &C::FSnippets),
        XMLBooleanProperty("Expanded", &C::FExpanded),
    });
    return list;
}

// Records a failure when the file cannot be opened, where ReadBytes would return a marker. It uses
// EXPECT_TRUE because the ASSERT macros return without a value and so do not fit a function that
// returns one; the bytes are then empty.
QByteArray ReadExistingBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Byte-exact comparison that shows where two files part.
::testing::AssertionResult SameBytes(const QString& actualPath, const QString& expectedPath) {
    const QByteArray a = ReadExistingBytes(actualPath);
    const QByteArray e = ReadExistingBytes(expectedPath);
    if (a == e)
        return ::testing::AssertionSuccess();
    // Finds the first position where the contents differ. If one file is merely the start of the
    // other, this ends at the length of the shorter one.
    qsizetype at = 0;
    while (at < a.size() && at < e.size() && a[at] == e[at])
        ++at;
    // Up to 100 bytes of each file are shown, starting 40 before the difference. For a difference
    // at byte 500 the excerpt starts at 460; for one at byte 10, qMax keeps the start at 0.
    return ::testing::AssertionFailure()
           << "files part at byte " << at
           << ":\n  written:  " << a.mid(qMax<qsizetype>(0, at - 40), 100).toStdString()
           << "\n  expected: " << e.mid(qMax<qsizetype>(0, at - 40), 100).toStdString();
}

// CORVEL_TEST_DATA has to be a string literal, since it is joined with "/xml/" at compile time.
QString Fixture(const char* name) {
    return QStringLiteral(CORVEL_TEST_DATA "/xml/") + QString::fromLatin1(name);
}

// The macros of fixtures/xml/macros.xml, built in code.
void BuildMacros(TMacrosCollection& macros) {
    // The result is compared byte for byte with the fixture, so any value changed here needs the
    // same change there. The title mixes a Latin letter, the euro sign and a character that takes
    // two UTF-16 units.
    auto* m = macros.AddMacro(QString::fromUtf8("Tëst € 😀"));
    m->FSaveAfterExec = true;
    m->FShortCut = 24646;
    auto* op = static_cast<TMacroOpCollectionItem*>(m->FMacroList->Add());
    op->FOperation = op->FCode = TOp::oprInsert;
    op->FMultiCharUndo = 1;
    op->FDataIsNil = false;
    // Blanks at both ends and markup characters inside: a reader that trims or a writer that does
    // not escape would lose part of this.
    op->FDataAString = " a<b & c ";
    op->FDataPtX = 3;
    op->FDataLen = 9;
    op = static_cast<TMacroOpCollectionItem*>(m->FMacroList->Add());
    // Only FOperation is set, so FCode stays oprNavigate. With two different values in one item,
    // mixing up the properties would show.
    op->FOperation = TOp::oprMacroNavigating;
    op->FPPointIsNil = false;
    op->FPPointX = -4;
    op = static_cast<TMacroOpCollectionItem*>(m->FMacroList->Add());
    // This operation fills the remaining selection and cursor fields, while FDataIsNil keeps its
    // default of true.
    op->FOperation = op->FCode = TOp::oprMacroSelectBlock;
    op->FDataCurSelType = 1;
    op->FDataSelType = 2;
    op->FDataCurPtX = 7;
    op->FDataCurPtY = 12;
    op->FDataCode = 65;
    op->FDataCurEndOfLine = op->FLock = op->FSingleOp = true;

    m = macros.AddMacro("blank");
    op = static_cast<TMacroOpCollectionItem*>(m->FMacroList->Add());
    op->FOperation = op->FCode = TOp::oprInsert;
    op->FDataIsNil = false;
    // A value of nothing but a blank is the hardest to tell from an empty element with layout in
    // it.
    op->FDataAString = " ";
}

} // namespace

TEST(XMLWorks, PropertiesComeInNameOrderWithLettersFolded) {
    TMacroOpCollectionItem op;
    QStringList names;
    for (const TXMLProperty& p : op.XMLProperties())
        names << p.Name;
    // This is the order in which elements are written, so a change here would alter every stored
    // macro file.
    EXPECT_EQ(names.join(','),
              "prCode,prDataAData,prDataAString,prDataCode,prDataCurEndOfLine,prDataCurPtX,"
              "prDataCurPtY,prDataCurSelType,prDataIsNil,prDataLen,prDataPtX,prDataPtY,prDataSel,"
              "prDataSelType,prLock,prMultiCharUndo,prOperation,prPPointIsNil,prPPointX,prPPointY,"
              "prSingleOp");
    // A name that is the start of another sorts first, so Contents1 comes before Contents1Ex. The
    // next check shows that letter case does not count.
    EXPECT_LT(CompareXMLPropertyNames("Contents1", "Contents1Ex"), 0);
    EXPECT_EQ(CompareXMLPropertyNames("abc", "ABC"), 0);
}

TEST(XMLWorks, ElementNamesComeFromClassNames) {
    TMacrosCollection macros;
    // The element name is the class name without its leading T and its ending: TMacrosCollection
    // gives "Macros", with "-list" added for the collection itself. A name without the expected
    // ending gives an empty string, as the last check shows.
    EXPECT_EQ(macros.getTagName(), "Macros-list");
    EXPECT_EQ(macros.getItemTagName(), "Macros");
    EXPECT_EQ(XMLElementNameOfClass("TSnippetCollectionItem"), "Snippet");
    EXPECT_EQ(XMLElementNameOfClass("TPlainItem"), "");
}

// The stored files are read back by this reader only, and byte for byte as the fixtures show.
TEST(XMLWorks, StoredFilesAreWrittenExactlyAndReadBackWhole) {
    QTemporaryDir dir;
    const QString out = dir.filePath("macros.xml");

    TMacrosCollection built;
    BuildMacros(built);
    // First direction: a collection made in code has to produce the fixture exactly.
    built.SaveToFile(out);
    EXPECT_TRUE(SameBytes(out, Fixture("macros.xml")));

    // Second direction: the fixture is loaded and chosen fields are checked. The count is asserted
    // first, because the lines after it reach into items by index.
    TMacrosCollection loaded;
    loaded.LoadFromFile(Fixture("macros.xml"));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Macro(0)->FTitle, QString::fromUtf8("Tëst € 😀"));
    EXPECT_EQ(loaded.Macro(0)->FMacroList->Op(0)->FDataAString, " a<b & c ");
    EXPECT_EQ(loaded.Macro(0)->FMacroList->Op(1)->FOperation, TOp::oprMacroNavigating);
    EXPECT_EQ(loaded.Macro(0)->FMacroList->Op(1)->FPPointX, -4);
    EXPECT_TRUE(loaded.Macro(0)->FMacroList->Op(2)->FDataCurEndOfLine);
    // A recorded single blank comes back as a blank, not as nothing.
    EXPECT_EQ(loaded.Macro(1)->FMacroList->Op(0)->FDataAString, " ");
    // Saving the loaded macros again must give the same bytes, which also covers the fields not
    // checked one by one.
    loaded.SaveToFile(out);
    EXPECT_TRUE(SameBytes(out, Fixture("macros.xml")));

    TFolderCollection library;
    library.LoadFromFile(Fixture("library.xml"));
    ASSERT_EQ(library.Count(), 2);
    const TFolderCollectionItem* php = library.Folder(0);
    EXPECT_TRUE(php->FExpanded);
    auto* snippet = php->FSnippets->ItemAs<TSnippetCollectionItem>(0);
    // The contents begin with blanks and end with a line break and an indent, all of which must
    // survive the load.
    EXPECT_EQ(snippet->FContents1, "  foreach ($a as $v) {\r\n    ");
    EXPECT_EQ(snippet->FContents2, "\r\n}\r\n");
    // Folders nested in folders: the same element name inside itself.
    ASSERT_EQ(php->FSubFolders->Count(), 1);
    const TFolderCollectionItem* loops = php->FSubFolders->Folder(0);
    EXPECT_EQ(loops->FTitle, "Loops");
    ASSERT_EQ(loops->FSubFolders->Count(), 1);
    EXPECT_EQ(loops->FSubFolders->Folder(0)->FTitle, "Deep");
    // Reaches a snippet in the third level of folders, so the reader has matched each inner end
    // tag with its own start tag.
    EXPECT_EQ(loops->FSubFolders->Folder(0)->FSnippets->ItemAs<TSnippetCollectionItem>(0)->FShCut,
              16453);
    EXPECT_EQ(library.Folder(1)->FTitle, "Empty");
    library.SaveToFile(out);
    EXPECT_TRUE(SameBytes(out, Fixture("library.xml")));
}

TEST(XMLWorks, TextValuesSurviveSaveAndLoad) {
    // The values cover what XML reading tends to trim, normalise or decode. "&#x41; stays text"
    // must come back with its six-character reference intact and not as the letter A, so its
    // ampersand has to be escaped on writing. A lone surrogate half has no UTF-8 form and can only
    // be stored as a reference.
    const QStringList values = {" ",
                                "  leading",
                                "trailing\t",
                                "\r\nbreaks around\r\n",
                                "inner\r\nbreak",
                                "\t",
                                "<tag attr=\"1\">&amp;</tag>",
                                "a+b=c $x | ~y ^ `z`",
                                "é € 😀",
                                "\x01\x1f control",
                                "vertical\vand\fform feed",
                                "&#x41; stays text",
                                "<![CDATA[ not a section ]]>",
                                QString(QChar(0xD800)) + "lone half",
                                "",
                                QString::fromUtf8("\u00a0nbsp\u00a0")};
    QTemporaryDir dir;
    TMacrosCollection macros;
    // One macro per value, added in order, so the index of a macro is also the index of its value
    // in the failure message.
    for (const QString& v : values)
        macros.AddMacro(v);
    macros.SaveToFile(dir.filePath("m.xml"));
    TMacrosCollection loaded;
    loaded.LoadFromFile(dir.filePath("m.xml"));
    // A wrong count stops the test here, before the loop reads items that are not there.
    ASSERT_EQ(loaded.Count(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        // An empty element keeps the default title; every other value comes back as it was.
        const QString expected = values[i].isEmpty() ? QString("untitled") : values[i];
        EXPECT_EQ(loaded.Macro(i)->FTitle, expected) << "value " << i;
    }
}

TEST(XMLWorks, EscapersWriteTheStoredForms) {
    struct Case {
        QString In, Text, Ansi;
    };
    // Each row holds the plain string, its form from XMLEscapeText and its form from
    // XMLEscapeAnsi. Only the second form replaces double quotes, é and Ā. References are padded
    // to two or four digits, as in &#x01; and &#x0100;, and a surrogate pair becomes one
    // reference. Blanks are replaced at the ends of a string but not inside it.
    const Case cases[] = {
        {"<>&", "&#x3C;&#x3E;&#x26;", "&#x3C;&#x3E;&#x26;"},
        {"\"quote\"", "\"quote\"", "&#x22;quote&#x22;"},
        {"é€", "é&#x20AC;", "&#xE9;&#x20AC;"},
        {QString::fromUtf8("😀"), "&#x1F600;", "&#x1F600;"},
        {QString(QChar(0xD83D)), "&#xD83D;", "&#xD83D;"},
        {"a\x01", "a&#x01;", "a&#x01;"},
        {" x ", "&#x20;x&#x20;", "&#x20;x&#x20;"},
        {"\r\n", "&#x0D;&#x0A;", "&#x0D;&#x0A;"},
        {"a b", "a b", "a b"},
        {"Ā", "Ā", "&#x0100;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XMLEscapeText(c.In), c.Text) << c.In.toStdString();
        EXPECT_EQ(XMLEscapeAnsi(c.In), c.Ansi) << c.In.toStdString();
        // The same rows are read backwards, so each stored form must lead to exactly one string.
        EXPECT_EQ(XMLUnescapeText(c.Text), c.In) << c.In.toStdString();
        EXPECT_EQ(XMLUnescapeAnsi(c.Ansi), c.In) << c.In.toStdString();
    }
    // Halves of a pair written one by one, as earlier versions did, still read.
    EXPECT_EQ(XMLUnescapeText("&#xD83D;&#xDE00;"), QString::fromUtf8("😀"));
    // The older two-digit form of other writers still reads.
    EXPECT_EQ(XMLUnescapeText("&#x41;&#x42x"), "AB");
    // Blanks and breaks around the section count as layout and are dropped; the blanks inside it
    // belong to the value and stay.
    EXPECT_EQ(XMLUnescapeText("  <![CDATA[ a < b ]]>\r\n"), " a < b ");
}

TEST(XMLWorks, HandEditedFilesReadWithTheirLayout) {
    // Only fields are checked for this fixture; it is not saved and compared as the fixtures above
    // are.
    TMacrosCollection macros;
    macros.LoadFromFile(Fixture("macros-hand.xml"));
    ASSERT_EQ(macros.Count(), 2); // "<macros>" is no item: item names keep their letter case
    EXPECT_EQ(macros.Macro(0)->FTitle, " a <b> & c ");
    EXPECT_EQ(macros.Macro(0)->FShortCut, 0x1F);
    EXPECT_TRUE(macros.Macro(0)->FSaveAfterExec);
    ASSERT_EQ(macros.Macro(0)->FMacroList->Count(), 1);
    EXPECT_EQ(macros.Macro(0)->FMacroList->Op(0)->FOperation, TOp::oprDelete);
    EXPECT_EQ(macros.Macro(1)->FTitle, "untitled");
    EXPECT_EQ(macros.Macro(1)->FShortCut, 5);
}

TEST(XMLWorks, AnUnknownNameIsRefusedAndTheRestLoads) {
    TMacrosCollection macros;
    try {
        macros.LoadFromFile(Fixture("macros-badenum.xml"));
        // FAIL returns from the test, so the checks after the catch block run only when the
        // exception was really thrown.
        FAIL() << "no error for an unknown name";
    } catch (const EXMLException& e) {
        EXPECT_EQ(e.Message(),
                  "('oprFuture' is not a valid value of prCode)Error Processing XML - prCode");
    }
    // The exception came after the reading was done: the operations and the macro that follow the
    // refused value are all present.
    ASSERT_EQ(macros.Count(), 2);
    const TMacroOpCollection& ops = *macros.Macro(0)->FMacroList;
    ASSERT_EQ(ops.Count(), 3);
    EXPECT_EQ(ops.Op(1)->FCode, TOp::oprNavigate); // left as it was
    // The other values of the same operation are loaded too, so the refusal covers one property
    // and not its item.
    EXPECT_EQ(ops.Op(1)->FOperation, TOp::oprDelete);
    EXPECT_EQ(ops.Op(1)->FPPointX, 9);
    EXPECT_EQ(ops.Op(2)->FCode, TOp::oprJoin);
    EXPECT_EQ(macros.Macro(1)->FTitle, "second");
}

TEST(XMLWorks, BadValuesAreNamedAndCostOnlyThemselves) {
    TMacrosCollection macros;
    try {
        // Two different faults: 12x has a letter after the digits, and 99999999999 is a plain
        // number too large for an int. Both get the same kind of message, and a sound macro
        // follows them.
        macros.SetXML("<Macros-list><Macros><prShortCut>12x</prShortCut><prTitle>a</prTitle>"
                      "</Macros><Macros><prShortCut>99999999999</prShortCut></Macros>"
                      "<Macros><prTitle>c</prTitle></Macros></Macros-list>");
        FAIL();
    } catch (const EXMLException& e) {
        // One exception reports all faults, one per line, in the order of the text.
        EXPECT_EQ(e.Message(),
                  "('12x' is not a valid integer value)Error Processing XML - prShortCut\n"
                  "('99999999999' is not a valid integer value)Error Processing XML - "
                  "prShortCut");
    }
    // The second macro still counts although its only value was refused.
    ASSERT_EQ(macros.Count(), 3);
    // The title stands after the bad short cut in the same item, so reading went on past the
    // fault.
    EXPECT_EQ(macros.Macro(0)->FTitle, "a");
    EXPECT_EQ(macros.Macro(2)->FTitle, "c");
}

TEST(XMLWorks, ACutFileKeepsItsCompleteItemsAndSaysSo) {
    TMacrosCollection macros;
    // The throw does not clear the collection: what was read completely remains and can be used
    // after the exception.
    EXPECT_THROW(macros.LoadFromFile(Fixture("macros-truncated.xml")), EXMLException);
    ASSERT_EQ(macros.Count(), 1);
    EXPECT_EQ(macros.Macro(0)->FTitle, "blank");
}

TEST(XMLWorks, DeepNestingIsAFaultOfTheTextNotOfTheProgram) {
    // Folders inside folders as deep as anyone builds them come back whole.
    TFolderCollection deep;
    // Points to the collection that gets the next folder and moves one level down in each round.
    // The pointer owns nothing; all levels belong to deep through their parent folders.
    TFolderCollection* level = &deep;
    for (int i = 0; i < 200; ++i) {
        auto* folder = static_cast<TFolderCollectionItem*>(level->Add());
        folder->FTitle = QString::number(i);
        level = folder->FSubFolders.get();
    }
    TFolderCollection read;
    read.SetXML(deep.XML());
    const TFolderCollection* walk = &read;
    int depth = 0;
    // Goes down as long as there is exactly one folder, and stops at the empty collection of the
    // innermost one. A lost or doubled level would therefore end the walk early and show in depth.
    while (walk->Count() == 1) {
        EXPECT_EQ(walk->Folder(0)->FTitle, QString::number(depth));
        walk = walk->Folder(0)->FSubFolders.get();
        ++depth;
    }
    EXPECT_EQ(depth, 200);

    // A damaged or hostile text nested far deeper is refused; it must not run the stack out.
    const int levels = 200000;
    // Every start tag has its end tag, so the depth is the only thing wrong with this text. A
    // complete folder stands before the deep one to show what is kept.
    const QString hostile = "<Folder-list><Folder><Title>kept</Title></Folder><Folder>" +
                            QString("<SubFolders><Folder>").repeated(levels) +
                            QString("</Folder></SubFolders>").repeated(levels) +
                            "</Folder></Folder-list>";
    try {
        read.SetXML(hostile);
        // ADD_FAILURE only records the failure and, unlike FAIL, lets the checks below run as
        // well.
        ADD_FAILURE() << "no error for elements nested " << levels << " deep";
    } catch (const EXMLException& e) {
        EXPECT_TRUE(e.Message().contains("nested too deeply")) << e.what();
    }
    // read still held the 200 folders from above, also with a count of 1, so it is the title that
    // proves the old contents were replaced. The folder that nests too deeply is not kept.
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Folder(0)->FTitle, "kept");
}

TEST(XMLWorks, MissingFilesAndOtherRootsEmptyTheCollection) {
    TMacrosCollection macros;
    // An item is added before each load, so a count of 0 means the collection was emptied and not
    // merely left unfilled.
    macros.AddMacro("x");
    // A missing file counts as an empty collection and raises no error.
    macros.LoadFromFile(QDir::temp().filePath("no-such-corvel-file.xml"));
    EXPECT_EQ(macros.Count(), 0);
    macros.AddMacro("x");
    // The item inside has the right name, but under a root of another name it is not taken.
    macros.SetXML("<?xml version = \"1.0\"?><Other-list><Macros></Macros></Other-list>");
    EXPECT_EQ(macros.Count(), 0);
    // A byte-order mark, a declaration and a document type before the root are passed over.
    macros.SetXML(QString(QChar(0xFEFF)) +
                  "<?xml version = \"1.0\"?><!DOCTYPE x [<!ELEMENT a(b)>]>"
                  "<MACROS-LIST><Macros><prTitle>t</prTitle></Macros></MACROS-LIST>");
    // The root is in capitals and still matches, while item names must match in letter case. The
    // document type contains a ">" inside its brackets, so a reader that ended it at the first one
    // would go wrong.
    ASSERT_EQ(macros.Count(), 1);
    EXPECT_EQ(macros.Macro(0)->FTitle, "t");
}

TEST(XMLWorks, Utf8FilesKeepTheirByteOrderMark) {
    QTemporaryDir dir;
    QFile f(dir.filePath("bom.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The escape \xBF ends before the x because x is not a hexadecimal digit; a letter from a to f
    // in its place would be drawn into the number.
    f.write("\xEF\xBB\xBFx\xC3\xA9");
    // Closing flushes the bytes to disk before LoadUtf8File opens the same path.
    f.close();
    // The mark stays in the result as U+FEFF. Skipping it is left to the XML reader, as the
    // previous test shows.
    EXPECT_EQ(LoadUtf8File(f.fileName()), QString(QChar(0xFEFF)) + QString::fromUtf8("xé"));
    EXPECT_EQ(LoadUtf8File(dir.filePath("missing.txt")), QString());
    // A file that is there but cannot be read is an error, never an empty collection.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xml"));
    // A folder exists under that name but cannot be read as a file, which sets this case apart
    // from the missing file above.
    EXPECT_THROW(LoadUtf8File(dir.filePath("folder.xml")), EXMLIOException);
}

TEST(XMLWorks, AShortWriteFailsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("macros.xml");
    // The old file is written before the limit is set, so the limit cannot touch it.
    WriteBytes(path, "old contents");
    TMacrosCollection macros;
    // Past the limit, yet small enough to sit whole in a write buffer, where a short write
    // went unseen.
    for (int i = 0; i < 30; ++i)
        macros.AddMacro(QString(100, QLatin1Char('m')));
    // Guards the test itself: the titles make up 3000 characters and the tags must bring the text
    // past the limit. If the format ever got shorter, the save would succeed and prove nothing.
    ASSERT_GT(macros.XML().size(), 4096 + 1024);
    // In force until Release. The program ignores the signal for writes past the limit, so such a
    // write comes back as an error instead of ending the process.
    TFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    // A flag is used so that the limit can be lifted first and the checks made afterwards; output
    // of the test program is then not held to 4096 bytes.
    bool raised = false;
    try {
        macros.SaveToFile(path);
    } catch (const EXMLIOException&) {
        raised = true;
    }
    limit.Release();
    EXPECT_TRUE(raised);
    // The failed save must not have touched the target, so the old contents are still there in
    // full.
    EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

TEST(XMLWorks, SavingIntoAMissingFolderFailsAndReportsIt) {
    TMacrosCollection macros;
    EXPECT_THROW(macros.SaveToFile(QDir::temp().filePath("no-such-corvel-dir/m.xml")),
                 EXMLIOException);
    // A null device is reported with the same exception as a failed write.
    EXPECT_THROW(macros.SaveToStream(nullptr), EXMLIOException);
}

namespace {

// Covers the property kinds that the macro and snippet items leave out, one field for each,
// together with a string list and a read-only value.
class TValuesCollectionItem : public TXMLCollectionItem {
public:
    QString ClassName() const override { return "TValuesCollectionItem"; }
    const TXMLPropertyList& XMLProperties() const override {
        using C = TValuesCollectionItem;
        using K = TXMLPropertyKind;
        static const TXMLPropertyList list = SortXMLProperties({
            XMLFieldProperty("Real", K::Float, &C::FReal),
            XMLFieldProperty("Stamp", K::DateTime, &C::FStamp),
            XMLFieldProperty("Day", K::Date, &C::FDay),
            XMLFieldProperty("Clock", K::Time, &C::FClock),
            XMLFieldProperty("Big", K::Int64, &C::FBig),
            XMLFieldProperty("Colour", K::Color, &C::FColour),
            XMLFieldProperty("Letter", K::Char, &C::FLetter),
            XMLFieldProperty("Raw", K::XMLString, &C::FRaw),
            XMLFieldProperty("Any", K::Variant, &C::FAny),
            XMLStringListProperty("Lines", &C::FLines),
            XMLReadOnlyProperty("Fixed", K::Integer, &C::Fixed),
        });
        return list;
    }
    // Written like any other value but without a setter. Text that contains a Fixed element still
    // loads without an error.
    int Fixed() const { return 7; }

    double FReal = 0;
    QDateTime FStamp;
    QDate FDay;
    QTime FClock;
    qint64 FBig = 0;
    int FColour = 0;
    QChar FLetter;
    QString FRaw;
    QVariant FAny;
    QStringList FLines;
};

class TValuesCollection : public TXMLCollection {
public:
    TValuesCollection() : TXMLCollection(XMLItemClass<TValuesCollectionItem>()) {}
    QString ClassName() const override { return "TValuesCollection"; }
};

} // namespace

TEST(XMLWorks, NumbersAndDatesUseOneFormUnderEveryLocale) {
    // A default-constructed QLocale takes the current default. It is kept because that default
    // belongs to the whole process and the other tests share it.
    const QLocale saved;
    // German writes 1234.5 with a decimal comma, so any formatting that followed the default
    // locale would show in the text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TValuesCollection values;
    auto* v = static_cast<TValuesCollectionItem*>(values.Add());
    v->FReal = 1234.5;
    v->FStamp = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    v->FDay = QDate(1999, 12, 31);
    v->FClock = QTime(6, 5, 4, 3);
    // This is -(2^53 + 1), which a double cannot hold exactly; a detour through floating point
    // would change the last digit.
    v->FBig = -9007199254740993LL;
    v->FColour = 0x000000FF;
    v->FLetter = ' ';
    // This kind is written as it stands, without escaping, so the value has to be well-formed
    // markup itself.
    v->FRaw = "<b>bold</b> &amp; more";
    v->FAny = QVariant(42);
    // The entries contain what a separated list has trouble with: blanks, commas, quotes and an
    // empty last entry.
    v->FLines = {"plain", "with blank", "with,comma", "with \"quote\"", ""};
    // The text has to be made while the German default is still set; the checks on it can wait
    // until the default is restored.
    const QString text = values.GetElementText();
    QLocale::setDefault(saved);

    EXPECT_TRUE(text.contains("<Real>1234.5</Real>"));
    EXPECT_TRUE(text.contains("<Stamp>2024-02-29T23:59:58.007</Stamp>"));
    EXPECT_TRUE(text.contains("<Day>1999-12-31</Day>"));
    EXPECT_TRUE(text.contains("<Clock>06:05:04.003</Clock>"));
    // Red and blue change places on writing: the low byte of 0x000000FF comes first in the text,
    // giving $FF0000. Reading swaps them back, as the check for 0xFF below shows.
    EXPECT_TRUE(text.contains("<Colour>$FF0000</Colour>"));
    EXPECT_TRUE(text.contains("<Letter>&#x20;</Letter>"));
    EXPECT_TRUE(text.contains("<Raw><b>bold</b> &amp; more</Raw>"));
    EXPECT_TRUE(text.contains("<Fixed>7</Fixed>"));

    // Reading happens under another locale than writing, so that neither side can lean on the
    // default.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    TValuesCollection loaded;
    loaded.SetElementText(text);
    QLocale::setDefault(saved);
    ASSERT_EQ(loaded.Count(), 1);
    const auto* r = loaded.ItemAs<TValuesCollectionItem>(0);
    EXPECT_EQ(r->FReal, 1234.5);
    // v still points into values, which is alive until the end of the test, so the loaded fields
    // can be compared with the originals.
    EXPECT_EQ(r->FStamp, v->FStamp);
    EXPECT_EQ(r->FDay, v->FDay);
    EXPECT_EQ(r->FClock, v->FClock);
    EXPECT_EQ(r->FBig, v->FBig);
    EXPECT_EQ(r->FColour, 0xFF);
    EXPECT_EQ(r->FLetter, QChar(' '));
    EXPECT_EQ(r->FRaw, v->FRaw);
    EXPECT_EQ(r->FAny, QVariant(42));
    EXPECT_EQ(r->FLines, v->FLines);
}

// Files written by older versions hold numbers and dates in the writer's locale; the settings
// store and the data files read those, and so does every XML reader, through the same functions.
TEST(XMLWorks, OlderLocaleFormsReadAsTheSettingsStoreReadsThem) {
    TValuesCollection loaded;
    // Decimal commas, a date with the day first and a clock with PM, including a number inside a
    // variant: code 5 with 2,25 has to give 2.25.
    loaded.SetXML("<Values-list><Values><Real>1234,5</Real>"
                  "<Stamp>29.02.2024 23:59:58</Stamp><Day>31.12.1999</Day>"
                  "<Clock>06:05:04 PM</Clock><Any><VariantType>5</VariantType>"
                  "<VariantData>2,25</VariantData></Any></Values></Values-list>");
    ASSERT_EQ(loaded.Count(), 1);
    const auto* r = loaded.ItemAs<TValuesCollectionItem>(0);
    EXPECT_EQ(r->FReal, 1234.5);
    EXPECT_EQ(r->FStamp, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(r->FDay, QDate(1999, 12, 31));
    // 06:05:04 PM is 18:05:04, so the half of the day must be added and not ignored.
    EXPECT_EQ(r->FClock, QTime(18, 5, 4));
    EXPECT_EQ(r->FAny, QVariant(2.25));

    struct Case {
        QString Text;
        bool Ok;
    };
    // Either separator is accepted as the decimal sign, but text with both, like 1.234,5, is
    // refused and not guessed at.
    const Case floats[] = {{"1,5", true}, {"1.5", true}, {"1.234,5", false}, {"x", false}};
    for (const Case& c : floats) {
        double xml = 0;
        double store = 0;
        EXPECT_EQ(XMLTextToFloat(c.Text, xml), c.Ok) << c.Text.toStdString();
        EXPECT_EQ(StoreTextToFloat(c.Text, store), c.Ok) << c.Text.toStdString();
        // Holds for refused text as well: both functions must leave equal results.
        EXPECT_EQ(xml, store);
    }
    // 12/31/1999 can only have the month first, while 01/02/2024 could be two different days and
    // is refused. 29 February exists in 2024, 30 February does not.
    const Case dates[] = {{"2024-02-29T23:59:58.007", true},
                          {"29.02.2024 23:59", true},
                          {"12/31/1999 11:59 PM", true},
                          {"01/02/2024", false},
                          {"2024-02-30", false}};
    for (const Case& c : dates) {
        QDateTime xml;
        QDateTime store;
        EXPECT_EQ(XMLTextToDateTime(c.Text, xml), c.Ok) << c.Text.toStdString();
        EXPECT_EQ(StoreTextToDateTime(c.Text, store), c.Ok) << c.Text.toStdString();
        EXPECT_EQ(xml, store);
    }
}

// Hand-edited values at the edges of the integer types: what fits reads, what does not is a
// malformed value, never an overflow.
TEST(XMLWorks, IntegersOutOfRangeAreMalformed) {
    struct Case {
        QString Text;
        bool Ok;
        qint64 Value;
    };
    // A dollar sign or 0x marks hexadecimal digits. $8000000000000000 is taken as a bit pattern
    // and gives the minimum, but with a minus it is refused, since its positive value does not
    // fit. -$7FFFFFFFFFFFFFFF is the lowest that a minus can reach in this form. A minus without
    // digits is no number.
    const Case cases[] = {
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"-$8000000000000000", false, 0},
        {"$8000000000000000", true, std::numeric_limits<qint64>::min()},
        {"-$7FFFFFFFFFFFFFFF", true, -std::numeric_limits<qint64>::max()},
        {"-0x10", true, -16},
        {"$10000000000000000", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(XMLTextToInt64(c.Text, v), c.Ok) << c.Text.toStdString();
        // The value is compared only where the text was accepted; refused rows carry 0 merely as a
        // filler.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text.toStdString();
        }
    }
    int i = 0;
    // The lowest int is accepted and the number one below it is not, although that one would fit
    // 64 bits.
    EXPECT_TRUE(XMLTextToInt("-2147483648", i));
    EXPECT_EQ(i, INT_MIN);
    EXPECT_FALSE(XMLTextToInt("-2147483649", i));

    TValuesCollection loaded;
    // The same rule seen through a whole document: the bad value raises the exception, the item
    // remains, and FBig keeps its initial 0.
    EXPECT_THROW(loaded.SetXML("<Values-list><Values><Big>-$8000000000000000</Big>"
                               "</Values></Values-list>"),
                 EXMLException);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.ItemAs<TValuesCollectionItem>(0)->FBig, 0);
}

// A NUL in a string list (a reference "&#x00;" or a raw NUL of a damaged file) must not stop the
// reader in its place: the file loads, and the NUL separates like a blank.
TEST(XMLWorks, ANulInAStringListEndsTheItem) {
    // Each %1 is replaced by the NUL under test: between two letters, alone between commas, inside
    // quotes and after the closing quote.
    const QString raw = QStringLiteral("<Values-list><Values><Lines>a%1b,%1,\"q%1\"%1</Lines>"
                                       "<Real>2</Real></Values></Values-list>");
    // The second form is a string of length 1 that holds the NUL itself; made from a character, it
    // does not end at the zero.
    for (const QString& nul : {QStringLiteral("&#x00;"), QString(QChar(0))}) {
        TValuesCollection loaded;
        loaded.SetXML(raw.arg(nul));
        ASSERT_EQ(loaded.Count(), 1);
        const auto* r = loaded.ItemAs<TValuesCollectionItem>(0);
        // The NUL between a and b parts them into two entries, and the one between the commas
        // leaves an empty entry. Inside quotes it belongs to the entry, and after the closing
        // quote it adds nothing.
        EXPECT_EQ(r->FLines, QStringList({"a", "b", "", "q" + QString(QChar(0))}));
        EXPECT_EQ(r->FReal, 2.0); // the values after the list still load
    }
    // A list of nothing but NULs.
    TValuesCollection loaded;
    loaded.SetXML("<Values-list><Values><Lines>" + QString(3, QChar(0)) +
                  "</Lines></Values></Values-list>");
    ASSERT_EQ(loaded.Count(), 1);
    // With nothing but separators the list is empty; it does not hold one empty entry.
    EXPECT_TRUE(loaded.ItemAs<TValuesCollectionItem>(0)->FLines.isEmpty());
}

TEST(XMLWorks, SubsetsSearchAndSort) {
    TMacrosCollection macros;
    for (const char* t : {"delta", "alpha", "charlie", "bravo"})
        macros.AddMacro(t);
    // The arguments are a start index and a count. Start 4 is past the last item even when nothing
    // is asked for, and start 1 with count 4 would need a fifth item.
    EXPECT_THROW(macros.getSubsetElementText(4, 0), EXMLException);
    EXPECT_THROW(macros.getSubsetElementText(1, 4), EXMLException);
    QString all;
    for (int i = 0; i < 4; ++i)
        all += macros.GetXMLCollectionItem(i)->XML();
    // The subset is the plain sequence of the items' own XML, with nothing in between and no
    // enclosing list element.
    EXPECT_EQ(macros.getSubsetElementText(0, 4), all);
    // A bad index raises the standard exception and not EXMLException, so a handler for the latter
    // does not catch it.
    EXPECT_THROW(macros.GetXMLCollectionItem(4), std::out_of_range);

    // Returns a negative, zero or positive number, not a yes or no. The casts hold because every
    // item here is a macro.
    auto byTitle = [](const TXMLCollectionItem& a, const TXMLCollectionItem& b) {
        return static_cast<const TMacrosCollectionItem&>(a).FTitle.compare(
            static_cast<const TMacrosCollectionItem&>(b).FTitle);
    };
    macros.Sort(byTitle);
    EXPECT_EQ(macros.Macro(0)->FTitle, "alpha");
    EXPECT_EQ(macros.Macro(3)->FTitle, "delta");
    // Compares the key with the item, in that order, by the same title order that Sort has just
    // established.
    auto key = [](const QString& k, const TXMLCollectionItem& item) {
        return k.compare(static_cast<const TMacrosCollectionItem&>(item).FTitle);
    };
    // Sorted, the titles are alpha, bravo, charlie, delta, so charlie is at index 2. A key that
    // matches nothing gives a null pointer.
    EXPECT_EQ(macros.FindStr("charlie", key), macros.GetXMLCollectionItem(2));
    EXPECT_EQ(macros.FindStr("echo", key), nullptr);

    // Moves delta from the end to the front, and the others shift up by one: delta, alpha, bravo,
    // charlie.
    macros.Macro(3)->SetIndex(0);
    EXPECT_EQ(macros.Macro(0)->FTitle, "delta");
    EXPECT_EQ(macros.Macro(1)->FTitle, "alpha");
    TMacrosCollection other;
    // Hands the item over to the other collection: it leaves this one, and its Collection() names
    // the new owner.
    macros.Macro(0)->SetCollection(&other);
    EXPECT_EQ(macros.Count(), 3);
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.Macro(0)->Collection(), &other);

    // Copying an item copies its nested operations too.
    macros.Macro(0)->FMacroList->Add();
    // The items are now alpha, bravo, charlie, so this overwrites bravo. Both items end up with an
    // operation list of their own, since each owns its list through a unique_ptr.
    macros.SetXMLCollectionItem(1, *macros.Macro(0));
    EXPECT_EQ(macros.Macro(1)->FTitle, "alpha");
    EXPECT_EQ(macros.Macro(1)->FMacroList->Count(), 1);
}

TEST(XMLWorks, DocumentTypeDeclarations) {
    TMacrosCollection macros;
    // The star means any number of items, including none.
    EXPECT_EQ(macros.getDTDSequence(), "Macros*");
    TMacrosCollectionItem item;
    // Names are listed in the same sorted order in which the elements are written.
    EXPECT_EQ(item.getDTDSequence(), "prMacrosList, prSaveAfterExec, prShortCut, prTitle");
    const QString dtd = item.getDTDElements();
    // A nested collection is declared together with its items before the next property follows.
    EXPECT_TRUE(dtd.startsWith("<!ELEMENT prMacrosList(MacroOp*)>\r\n<!ELEMENT MacroOp("));
    EXPECT_TRUE(dtd.contains("<!ELEMENT prTitle(#PCDATA)>\r\n"));

    // Folders hold folders: every element is declared once, and the declarations end.
    TFolderCollection library;
    // The declarations go depth first. Title is declared while Snippet is handled and not repeated
    // for Folder, although both have one. SubFolders leads back to Folder, which is already
    // declared, and there the recursion ends.
    EXPECT_EQ(library.getDTDElements(),
              "<!ELEMENT Folder(Expanded, Snippets, SubFolders, Title)>\r\n"
              "<!ELEMENT Expanded(#PCDATA)>\r\n"
              "<!ELEMENT Snippets(Snippet*)>\r\n"
              "<!ELEMENT Snippet(CallWord, Contents1, Contents1Ex, Contents2, Contents2Ex, "
              "ShCut, Title)>\r\n"
              "<!ELEMENT CallWord(#PCDATA)>\r\n"
              "<!ELEMENT Contents1(#PCDATA)>\r\n"
              "<!ELEMENT Contents1Ex(#PCDATA)>\r\n"
              "<!ELEMENT Contents2(#PCDATA)>\r\n"
              "<!ELEMENT Contents2Ex(#PCDATA)>\r\n"
              "<!ELEMENT ShCut(#PCDATA)>\r\n"
              "<!ELEMENT Title(#PCDATA)>\r\n"
              "<!ELEMENT SubFolders(Folder*)>\r\n");
}
