// The shared interface helpers: escaping for name=value stores, dialog filters, recent lists,
// sorted lookups, list files and the lists kept in the settings store.
#include "shell/interfacehelpers.h"

#include "foundation/registryapi.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks the helpers that carry lists between the interface, plain files and the settings store.
// Most tests run a table or a small list through one helper and compare the whole result, so
// order, trimming and lost entries all show up. The StoreLists tests write with a save function
// and read back with its load counterpart, once for each kind of store, after SetUp has pointed
// the global file locations at a temporary folder. Escaping comes first because the name=value
// store tests build their lines with it.
TEST(SettingStrings, EscapingRoundTripsEveryLineBreak) {
    // A CR LF pair becomes one "\n" escape, a lone LF "\l" and a lone CR "\r". So LF CR LF CR
    // splits into a lone LF, a pair and a lone CR, giving "\l\n\r". Backslash, "=" and tab have
    // escapes of their own.
    const struct {
        const char* Plain;
        const char* Escaped;
    } cases[] = {
        {"a\\b=c\r\n\t", "a\\\\b\\ec\\n\\t"},
        {"one\ntwo", "one\\ltwo"},
        {"one\rtwo", "one\\rtwo"},
        {"\n\r\n\r", "\\l\\n\\r"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        const QString plain = QString::fromUtf8(c.Plain);
        EXPECT_EQ(EscapeSettingString(plain), QString::fromUtf8(c.Escaped)) << c.Plain;
        EXPECT_EQ(UnescapeSettingString(EscapeSettingString(plain)), plain) << c.Plain;
        // Nothing escaped holds a character that would end or split a stored line.
        const QString escaped = EscapeSettingString(plain);
        EXPECT_FALSE(escaped.contains(QLatin1Char('\n')) || escaped.contains(QLatin1Char('\r')) ||
                     escaped.contains(QLatin1Char('=')));
    }
    // Texts written before lone breaks were escaped read as they always did.
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("\\x")), QStringLiteral("x"));
    // A backslash with nothing after it is dropped.
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("end\\")), QStringLiteral("end"));
    // The escape "\n" stands for the pair, so it reads back as two characters.
    EXPECT_EQ(UnescapeSettingString(QStringLiteral("a\\nb")), QStringLiteral("a\r\nb"));
}

// Each "name=mask" entry becomes "name|mask|", and an empty list gives an empty string without a
// lone bar.
TEST(DialogFilters, EveryPairEndsWithABar) {
    EXPECT_EQ(
        BuildDialogFilter({QStringLiteral("PHP files=*.php;*.inc"), QStringLiteral("All files=*")}),
        QStringLiteral("PHP files|*.php;*.inc|All files|*|"));
    EXPECT_EQ(BuildDialogFilter({}), QString());
}

// Skipping empty parts makes "" an empty list; otherwise the row that inserts into an empty list
// would start with one blank entry.
QStringList Split(const char* Text) {
    return QString::fromUtf8(Text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

TEST(RecentLists, MoveInsertAndTrim) {
    const struct {
        const char* Before;
        const char* Entry;
        // Zero means no limit. Trimming comes after the move: "a|b|c" with "c" and 2 becomes
        // "c|a|b" and then "c|a", so the entry just used is never the one cut.
        int Maximum;
        const char* After;
    } cases[] = {
        {"a|b|c|d|e", "d", 0, "d|a|b|c|e"}, // moved, not duplicated
        {"a|b|c|d|e", "D", 0, "d|a|b|c|e"}, // found without regard to case, kept as it was
        {"a|b|c", "a", 0, "a|b|c"},         // already first
        {"a|b|c", "x", 0, "x|a|b|c"},       // inserted
        {"", "x", 3, "x"},
        {"1|2|3|4|5|6|7|8|9|10|11|12|13", "1", 12, "1|2|3|4|5|6|7|8|9|10|11|12"},
        {"a|b|c|d", "", 2, "a|b"},     // an empty entry only trims
        {"a|b|c|d", "", 0, "a|b|c|d"}, // no maximum, no trimming
        {"a|b|c", "c", 2, "c|a"},
    };
    for (const auto& c : cases) {
        QStringList list = Split(c.Before);
        AddToRecentList(list, QString::fromUtf8(c.Entry), c.Maximum);
        EXPECT_EQ(list, Split(c.After)) << c.Before << " + " << c.Entry;

        // The combo box overload has to give the same result as the string list for every row.
        QComboBox combo;
        combo.addItems(Split(c.Before));
        AddToRecentList(&combo, QString::fromUtf8(c.Entry), c.Maximum);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items.append(combo.itemText(i));
        EXPECT_EQ(items, Split(c.After)) << "combo: " << c.Before << " + " << c.Entry;
    }
    // Local paths that differ in case are two files.
    QStringList paths = {QStringLiteral("/p/Foo.php"), QStringLiteral("/p/a.php")};
    // The default comparison ignores case, as the "D" row shows; here it would have moved
    // "/p/Foo.php" instead of adding a second path.
    AddToRecentList(paths, QStringLiteral("/p/foo.php"), 10, Qt::CaseSensitive);
    EXPECT_EQ(paths, QStringList({"/p/foo.php", "/p/Foo.php", "/p/a.php"}));
}

TEST(RecentLists, ComboKeepsItsEditTextAndCurrentEntry) {
    // A find window's search text stays what the user typed while its history moves.
    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({"one", "two", "three"});
    editable.setCurrentIndex(0);
    editable.setEditText(QStringLiteral("typed"));
    // The list becomes three, one, two and is then cut to three, one. Neither the move nor the
    // removal may replace the typed text, which matches no entry.
    AddToRecentList(&editable, QStringLiteral("three"), 2);
    EXPECT_EQ(editable.itemText(0), QStringLiteral("three"));
    EXPECT_EQ(editable.count(), 2);
    EXPECT_EQ(editable.currentText(), QStringLiteral("typed"));

    QComboBox fixed;
    fixed.addItems({"one", "two", "three"});
    fixed.setCurrentIndex(1);
    MoveOrInsertFirst(&fixed, QStringLiteral("three"));
    EXPECT_EQ(fixed.currentText(), QStringLiteral("two"));
    // The selection follows its entry: "two" slides from index 1 to 2 when "three" goes in front
    // of it.
    EXPECT_EQ(fixed.currentIndex(), 2);
    // This removes "two", the current entry, and the combo must end with no selection rather than
    // jump to the one that is left.
    TrimListTo(&fixed, 1);
    EXPECT_EQ(fixed.count(), 1);
    EXPECT_EQ(fixed.currentIndex(), -1);
}

TEST(SortedLookup, FindsFirstLastAndNothingBetween) {
    const QStringList one = {"m=13"};
    const QStringList two = {"a=1", "b=2"};
    // The list must be sorted by character code, capitals before small letters, and names match by
    // case: "A" and "a" are separate, and "B" finds nothing. The value is all that follows the
    // first "=", so "g" gives "7=x". A missing name gives an empty string, the same as an empty
    // value would.
    const QStringList many = {"A=upper", "a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7=x"};
    const struct {
        const QStringList* List;
        const char* Name;
        const char* Value;
    } cases[] = {
        {&one, "m", "13"},   {&one, "a", ""},   {&one, "z", ""},       {&two, "a", "1"},
        {&two, "b", "2"},    {&two, "ab", ""},  {&many, "A", "upper"}, {&many, "a", "1"},
        {&many, "g", "7=x"}, {&many, "d", "4"}, {&many, "e", "5"},     {&many, "bb", ""},
        {&many, "B", ""},    {&many, "h", ""},  {&many, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupSortedValue(*c.List, QString::fromUtf8(c.Name)), QString::fromUtf8(c.Value))
            << c.Name;
    }
    EXPECT_EQ(LookupSortedValue({}, QStringLiteral("a")), QString());
    // Every entry of longer lists is found, wherever the halving lands.
    for (int n = 1; n <= 40; ++n) {
        // The zero-padded number keeps the list sorted as text. Without it "k10" would sort before
        // "k2" and the halving search could miss entries.
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(QStringLiteral("k%1=v%2").arg(i, 3, 10, QLatin1Char('0')).arg(i));
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'));
            ASSERT_EQ(LookupSortedValue(list, name), QStringLiteral("v%1").arg(i)) << n;
            // A name that only extends an existing one must not match it.
            ASSERT_EQ(LookupSortedValue(list, name + QLatin1Char('x')), QString()) << n;
        }
    }
}

// The old form "number=title=program,parameters" becomes "number=" and three comma-separated
// fields, changed in place. Title and program are quoted in each converted entry, and quotes
// inside a title are doubled. The parameters are quoted in "/K cd %dir", which has blanks, but not
// in "%file", and empty parameters leave just the trailing comma.
TEST(LegacyTools, OldEntriesBecomeThreeFieldsThatReadBack) {
    QStringList tools = {
        "1=Command Prompt=cmd.exe,/K cd %dir",
        "2=Say \"hi\"=/usr/bin/echo,",
        "3=\"Already\",\"new\",form",
        "4=Old=after,the,stop",
    };
    QuoteLegacyToolEntries(tools);
    EXPECT_EQ(tools[0], QStringLiteral("1=\"Command Prompt\",\"cmd.exe\",\"/K cd %dir\""));
    EXPECT_EQ(tools[1], QStringLiteral("2=\"Say \"\"hi\"\"\",\"/usr/bin/echo\","));
    // Conversion stops at the first entry that is not of the old form.
    EXPECT_EQ(tools[2], QStringLiteral("3=\"Already\",\"new\",form"));
    EXPECT_EQ(tools[3], QStringLiteral("4=Old=after,the,stop"));
    const QStringList fields = {"Command Prompt", "cmd.exe", "/K cd %dir"};
    // mid(2) drops the "1=" in front, since GetCommaTextItem expects the fields alone and counts
    // them from 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetCommaTextItem(tools[0].mid(2), i), fields[i]);
    EXPECT_EQ(GetCommaTextItem(tools[1].mid(2), 0), QStringLiteral("Say \"hi\""));
    EXPECT_EQ(GetCommaTextItem(tools[1].mid(2), 2), QString());

    QStringList simple = {"1=Edit=gedit,%file"};
    QuoteLegacyToolEntries(simple);
    EXPECT_EQ(simple[0], QStringLiteral("1=\"Edit\",\"gedit\",%file"));
}

TEST(ListFiles, LoadWhenThereWithTheRightEncoding) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* Name, const QByteArray& Bytes) {
        QFile file(dir.filePath(QString::fromUtf8(Name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        // The file is closed when this function returns, so its bytes are written before a test
        // loads it.
        return file.fileName();
    };
    const QString utf8 = write("utf8.txt", "caf\xC3\xA9\r\nline two\nthree\n");
    // The literal is split because a hex escape takes in every hex digit that follows, and the "f"
    // of "first" would become part of it.
    const QString bom = write("bom.txt", "\xEF\xBB\xBF"
                                         "first\rsecond");
    const QString latin = write("latin.txt", "caf\xE9\n");

    QStringList list = {"old"};
    EXPECT_TRUE(LoadStringsIfExists(list, utf8));
    // CR LF and LF both end a line, and the final break adds no empty entry. The earlier content
    // "old" is replaced, not added to.
    EXPECT_EQ(list, QStringList({QStringLiteral("caf\u00E9"), "line two", "three"}));
    // The byte E9 followed by a line break is not valid UTF-8, so the loader has to fall back to a
    // single-byte reading to get the same letter.
    EXPECT_TRUE(LoadStringsIfExists(list, latin));
    EXPECT_EQ(list, QStringList({QStringLiteral("caf\u00E9")}));
    EXPECT_TRUE(LoadUtf8StringsIfExists(list, bom));
    // The byte order mark is not part of the first entry, and a lone CR ends a line too.
    EXPECT_EQ(list, QStringList({"first", "second"}));
    EXPECT_TRUE(LoadUtf8StringsIfExists(list, utf8));
    EXPECT_EQ(list.first(), QStringLiteral("caf\u00E9"));

    // Missing files and folders leave the list alone.
    list = QStringList({"kept"});
    EXPECT_FALSE(LoadStringsIfExists(list, dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(LoadUtf8StringsIfExists(list, dir.filePath(QStringLiteral("missing.txt"))));
    // A folder exists as a path but is no file to read, so it counts as missing.
    EXPECT_FALSE(LoadStringsIfExists(list, dir.path()));
    EXPECT_FALSE(LoadStringsIfExists(list, QString()));
    EXPECT_EQ(list, QStringList({"kept"}));
}

TEST(TreeDump, IndentsFourBlanksPerLevelWithCrLf) {
    EXPECT_EQ(TreeToText(nullptr), QString());
    QTreeWidget tree;
    // Items are made with their parent, which owns them, so the tree on the stack deletes them
    // all.
    auto* editor = new QTreeWidgetItem(&tree, {"Editor"});
    auto* colors = new QTreeWidgetItem(editor, {"Colors"});
    new QTreeWidgetItem(colors, {"Scheme"});
    new QTreeWidgetItem(editor, {"Fonts"});
    new QTreeWidgetItem(&tree, {"Files"});
    EXPECT_EQ(TreeToText(&tree),
              QStringLiteral("Editor\r\n    Colors\r\n        Scheme\r\n    Fonts\r\nFiles\r\n"));

    QStandardItemModel model;
    auto* root = new QStandardItem(QStringLiteral("General"));
    root->appendRow(new QStandardItem(QStringLiteral("Start")));
    model.appendRow(root);
    QTreeView view;
    // A view without a model gives an empty text, as a null view does.
    EXPECT_EQ(TreeToText(&view), QString());
    view.setModel(&model);
    EXPECT_EQ(TreeToText(&view), QStringLiteral("General\r\n    Start\r\n"));
}

// Every store of these tests works on files of its own temporary folder.
class StoreLists : public ::testing::TestWithParam<bool> {
protected:
    // The store functions find their files through two globals, so both are saved here and set to
    // the temporary folder. TearDown has to put them back, or later tests in the same program
    // would use a folder that is gone.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FRegistry = RegistryFileName;
        FFolder = SettingsFileFolder;
        RegistryFileName = FDir.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = FDir.path() + QLatin1Char('/');
    }
    void TearDown() override {
        RegistryFileName = FRegistry;
        SettingsFileFolder = FFolder;
    }
    // True runs a test against the settings file, false against the registry file.
    bool UseFile() const { return GetParam(); }
    // Reads the raw text behind the store in use, to check how entries are written and not just
    // how they load. A file that cannot be opened gives an empty string.
    QString FileText() const {
        QFile file(UseFile() ? SettingsFilePath() : RegistryFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const QString Key = QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\MRU\\Find");
    // Each test gets its own fixture object and so a new, empty folder, which is why tests can
    // share one key.
    QTemporaryDir FDir;
    QString FRegistry;
    QString FFolder;
};

TEST_P(StoreLists, NumberedListsWithAFirstEntry) {
    QStringList list;
    EXPECT_FALSE(LoadStringsFromStore(list, Key, UseFile()));
    const QStringList entries = {"A", "B", "C", "D"};
    // The last argument is the index of the entry to put first: 2 moves C to the front and keeps
    // A, B, D in order.
    ASSERT_TRUE(SaveStringsToStore(entries, Key, UseFile(), 2));
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    EXPECT_EQ(list, QStringList({"C", "A", "B", "D"}));
    // A first index out of range is no first index.
    ASSERT_TRUE(SaveStringsToStore(entries, Key, UseFile(), 4));
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    EXPECT_EQ(list, entries);

    // A shorter list leaves no empty entries behind, in either store.
    ASSERT_TRUE(SaveStringsToStore({"x", "y"}, Key, UseFile()));
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    EXPECT_EQ(list, QStringList({"x", "y"}));

    // An empty list is not written by the non-empty variant, and clears with the plain one.
    EXPECT_FALSE(SaveNonEmptyStringsToStore({}, Key, UseFile()));
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    EXPECT_EQ(list.size(), 2);
    ASSERT_TRUE(SaveStringsToStore({}, Key, UseFile()));
    // Loading succeeds because the key still exists, although it holds no entries.
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    EXPECT_TRUE(list.isEmpty());
}

TEST_P(StoreLists, NumbersAfterAGapSurvive) {
    {
        // The inner block ends this store's life before SaveStringsToStore opens the same key.
        TRegistryAPI store(UseFile());
        store.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(store.OpenKey(Key, true));
        for (const char* name : {"0", "1", "2", "4", "Other"})
            store.WriteString(QString::fromUtf8(name), QStringLiteral("old ") + name);
    }
    // Writes "0" and then removes the following numbers up to the first one missing. "1" and "2"
    // go, the gap at 3 ends the clean-up, and "4" and the unnumbered "Other" stay.
    ASSERT_TRUE(SaveStringsToStore({"new"}, Key, UseFile()));
    TRegistryAPI store(UseFile());
    store.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(store.OpenKey(Key, false));
    EXPECT_EQ(store.ReadString(QStringLiteral("0")), QStringLiteral("new"));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("1")));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("2")));
    EXPECT_EQ(store.ReadString(QStringLiteral("4")), QStringLiteral("old 4"));
    EXPECT_EQ(store.ReadString(QStringLiteral("Other")), QStringLiteral("old Other"));
}

TEST_P(StoreLists, EntriesWithLineBreaksReadBackWhole) {
    // The store's lines cannot hold a break; a multi-line search must still come back as it was.
    const QStringList entries = {"one\r\ntwo",      "lone\nbreak",          "cr\ronly",
                                 "\\~looks marked", "plain \\ text = fine", ""};
    ASSERT_TRUE(SaveStringsToStore(entries, Key, UseFile()));
    QStringList list;
    EXPECT_TRUE(LoadStringsFromStore(list, Key, UseFile()));
    // This includes the entry that already starts with "\~" and the empty one at the end.
    EXPECT_EQ(list, entries);
    // Entries without breaks are stored as they are.
    EXPECT_TRUE(FileText().contains(QStringLiteral("4=plain \\ text = fine")));
}

TEST_P(StoreLists, NameValueListsEscapedAndPlain) {
    const QString key = QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\AutoReplace");
    // Escaped lines: names and values may hold "=", tabs and line breaks.
    const QStringList escaped = {
        EscapeSettingString(QStringLiteral("a=b")) + "=" + EscapeSettingString("x\r\ny\tz"),
        EscapeSettingString(QStringLiteral("multi\nline")) + "=" + EscapeSettingString("v\\w"),
        QStringLiteral("plain=value"),
        QStringLiteral("plain=second line of the same name"),
        QStringLiteral("=no name"),
    };
    // With true the lines are passed in, and come back, in escaped form.
    ASSERT_TRUE(SaveValuesToStore(escaped, key, true, UseFile()));
    QStringList list;
    EXPECT_TRUE(LoadValuesFromStore(list, key, true, UseFile()));
    // Both lists are sorted so the test does not depend on the order in which the store returns
    // names.
    list.sort();
    // Only the first three lines survive: a second "plain" does not replace the first, and a line
    // without a name is not stored.
    QStringList expected = escaped.mid(0, 3);
    expected.sort();
    EXPECT_EQ(list, expected);

    // A shorter list replaces the key's values: nothing deleted comes back, not even empty.
    ASSERT_TRUE(SaveValuesToStore({"only=one"}, key, false, UseFile()));
    EXPECT_TRUE(LoadValuesFromStore(list, key, false, UseFile()));
    EXPECT_EQ(list, QStringList({"only=one"}));
    // An emptied list is a list the user emptied, not a missing key that gets its defaults.
    ASSERT_TRUE(SaveValuesToStore({}, key, false, UseFile()));
    EXPECT_TRUE(LoadValuesFromStore(list, key, false, UseFile()));
    EXPECT_TRUE(list.isEmpty());

    // Only a key that does not exist gives false, which lets a caller tell it from an emptied
    // list.
    EXPECT_FALSE(LoadValuesFromStore(list, key + QStringLiteral("\\Missing"), false, UseFile()));
    EXPECT_TRUE(list.isEmpty());
}

// Runs every StoreLists test twice and names the runs after the store, so a failure shows which
// one is affected.
INSTANTIATE_TEST_SUITE_P(Stores, StoreLists, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "SettingsFile" : "Registry"; });

} // namespace
