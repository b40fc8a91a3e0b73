// The code index database: its layout, the upgrade of an index an older version made (built
// with the sqlite3 program), damaged files moved aside and made again, and items written and
// read back.
#include "language/codeindexdb.h"
#include "language/tests/codeindextesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Decodes UTF-8, whatever the name suggests: ItemsRoundTrip passes "héllo" through it, and a
// Latin-1 conversion would turn the é into two characters.
QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

// Makes the missing folders first, since QFile does not create them. The result is true only when
// the file opened and the full number of bytes was taken.
bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

QByteArray ReadBytes(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The statements as sqlite_master keeps them: "IF NOT EXISTS" is not kept.
QStringList ExpectedMaster() {
    QStringList sql;
    // The order of the array matters, because the tests read sqlite_master by rowid, the order of
    // creation. They also split the output at line ends, so the comparison needs each statement to
    // be a single line.
    for (int i = 0; i < LibrarySchemaStatementCount; ++i)
        sql << QString::fromUtf8(LibrarySchemaStatements[i])
                   .replace(QLatin1String("IF NOT EXISTS "), QString());
    return sql;
}

TPhpItem PhpItem(const QString& Name, TPhpItemType Type, const QString& File) {
    TPhpItem item;
    item.Name = Name;
    item.ItemType = Type;
    item.FilePath = File;
    return item;
}

// Gives each test its own sandbox and the path of the index of a project "demo". The index does
// not exist at first: a test makes it with CreateLibraryTables or builds one by hand with Sql.
// Checks through Sql use the separate sqlite3 program, so they see what really reached the
// database and not what the tested code believes it wrote.
class CodeIndexDb : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // outside a valid sandbox.
        ASSERT_TRUE(Sandbox.Valid());
        Files = Sandbox.Path() + L1("/site/");
        QDir().mkpath(Files);
        IndexPath = GetProjectIndexPath(L1("demo"));
    }
    // The handler outlives a single test, and one test installs a lambda that refers to its own
    // local variables. Without this reset a later notice would write to variables that are gone.
    void TearDown() override { SetBadIndexHandler(nullptr); }

    // A file of the project with some bytes in it.
    QString File(const char* Name, const QByteArray& Bytes = "x") {
        // Writes the file at once and returns its full path. The length of Bytes matters where a
        // test reads back the stored file size.
        const QString path = Files + L1(Name);
        WriteBytes(path, Bytes);
        return path;
    }
    // A failed query is reported without ending the test, as a fatal assertion cannot be used in a
    // function that returns a value. The sqlite3 program makes a missing database file but not its
    // folder, so tests that build an index by hand create the folder first.
    QString Sql(const QString& Query) {
        bool ok = false;
        const QString out = SqliteCli(IndexPath, Query, &ok);
        EXPECT_TRUE(ok) << "sqlite3 failed on " << qPrintable(Query);
        return out;
    }

    TCodeIndexSandbox Sandbox;
    QString Files;
    QString IndexPath;
};

TEST_F(CodeIndexDb, NewIndexHoldsTheLayoutAndItsFileIndexes) {
    EXPECT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    EXPECT_EQ(IndexPath, Sandbox.Path() + L1("/user/library_data/lib_demo.sqlite"));
    EXPECT_EQ(Sql(L1("SELECT sql FROM sqlite_master ORDER BY rowid;")).split(u'\n'),
              ExpectedMaster());
    // The WAL mode is recorded in the database file itself, so another program opening the index
    // sees it too.
    EXPECT_EQ(Sql(L1("PRAGMA journal_mode;")), L1("wal"));
    // No temporary file is left behind, and a second call keeps the index.
    EXPECT_FALSE(QFileInfo::exists(IndexPath + L1(".new")));
    // The second argument asks for the deeper check, which a newly made index must pass as well.
    EXPECT_EQ(CreateLibraryTables(L1("demo"), true), ciExisting);
}

TEST_F(CodeIndexDb, PathsOfIndexesAndLibraries) {
    // The characters that cannot stand in a file name on some systems each become an underscore,
    // and the rest of the project name stays.
    EXPECT_EQ(QFileInfo(GetProjectIndexPath(L1("a:b/c*d"))).fileName(), L1("lib_a_b_c_d.sqlite"));
    EXPECT_EQ(GetLibraryDatabasePath(true, L1("demo")), IndexPath);
    // Without a user copy the program's shipped database is read.
    const QString shipped = Sandbox.Path() + L1("/program/data/libraries/libraries.sqlite");
    EXPECT_EQ(GetLibraryDatabasePath(false, QString()), shipped);
    // The path was given although no file was there yet. The database is made now, so that the
    // load below has something to read.
    ASSERT_EQ(CreateLibraryTablesAt(shipped), ciCreated);
    TIndexConnection lib(shipped);
    lib.Connect();
    lib.Exec("INSERT INTO phpitems (itemtype, name, classname, libname, inheritance) VALUES "
             "(2, 'Model', '', 'Laravel', 'Base: x'), (3, 'save', 'Model', 'Laravel', ''), "
             "(3, 'other', '', 'Symfony', '')");
    lib.Commit();
    lib.Close();
    TPhpItems items;
    LoadPhpItemsFromIndex(items, false, L1("Laravel"));
    // Of the three rows the Symfony one is left out. Library items carry their library's name in
    // square brackets, Start -1 and no path, while a project's items come back with an empty
    // LibName.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, L1("Model"));
    EXPECT_EQ(items[0].inheritanceInfo, L1("Base: x"));
    EXPECT_EQ(items[0].LibName, L1("[Laravel]"));
    EXPECT_EQ(items[0].Start, -1);
    EXPECT_TRUE(items[0].FilePath.isEmpty());
    // A user copy takes precedence.
    const QString user = Sandbox.Path() + L1("/user/library_data/libraries.sqlite");
    ASSERT_EQ(CreateLibraryTablesAt(user), ciCreated);
    EXPECT_EQ(GetLibraryDatabasePath(false, QString()), user);
    // A load adds to the list, so the two items from the shipped database must go first. The user
    // copy has no rows, and the empty result then proves that it was the one read.
    items.clear();
    LoadPhpItemsFromIndex(items, false, L1("Laravel"));
    EXPECT_TRUE(items.empty());
}

TEST_F(CodeIndexDb, OlderIndexIsUpgraded) {
    // The layout before the reference flag of script items and the position of CSS items, in
    // the old rollback journal, with three files.
    QDir().mkpath(QFileInfo(IndexPath).absolutePath());
    Sql(L1("CREATE TABLE phpitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name TEXT, "
           "description TEXT, inheritance TEXT, scope INTEGER, static INTEGER, start INTEGER, "
           "contents TEXT, classname TEXT, classextends TEXT, filepath INTEGER, returns TEXT, "
           "libname TEXT);"
           "CREATE TABLE cssitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name, "
           "contextelement, filepath INTEGER);"
           "CREATE TABLE jsitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name, text, "
           "objclass, start INTEGER, codelevel INTEGER, filepath INTEGER, level INTEGER);"
           "CREATE TABLE files (id INTEGER PRIMARY KEY, filename TEXT, fileage NUMERIC, "
           "filesize NUMERIC);"
           "INSERT INTO files (filename, fileage, filesize) VALUES ('/a', 1, 10), ('/b', 2, 20), "
           "('/c', 3, 30);"
           "INSERT INTO cssitems (itemtype, name, contextelement, filepath) VALUES "
           "(0, 'btn', '', 1);"));
    // The old layout is a sound index: it is kept and upgraded, not rebuilt.
    EXPECT_EQ(CreateLibraryTables(L1("demo"), true), ciExisting);
    // True means that a rescan is due, not merely that the layout was changed.
    EXPECT_TRUE(UpgradeLibraryDatabase(L1("demo")));
    // The file rows stay, but their sizes of 10, 20 and 30 are reset to 0.
    EXPECT_EQ(Sql(L1("SELECT group_concat(filesize) FROM files;")), L1("0,0,0"));
    // Items from the old layout survive, and the column they lacked is filled with 0.
    EXPECT_EQ(Sql(L1("SELECT name, start FROM cssitems;")), L1("btn|0"));
    EXPECT_EQ(Sql(L1("SELECT COUNT(*) FROM pragma_table_info('jsitems') WHERE name = 'isref';")),
              L1("1"));
    // The tables built by hand above had no indexes at all, so the four counted here come from the
    // upgrade.
    EXPECT_EQ(Sql(L1("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%FILEPATH_IDX' OR "
                     "name = 'FILES_FILENAME_IDX';")),
              L1("4"));
    EXPECT_EQ(Sql(L1("PRAGMA journal_mode;")), L1("wal"));
    // Up to date now: a rescan is due only while fewer than 10000 files are listed.
    EXPECT_TRUE(UpgradeLibraryDatabase(L1("demo")));
    // The recursion yields 1 to 9997. With the three files already listed that makes exactly
    // 10,000, the first count at which no rescan is asked for.
    Sql(L1("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9997) "
           "INSERT INTO files (filename) SELECT '/f' || i FROM n;"));
    EXPECT_FALSE(UpgradeLibraryDatabase(L1("demo")));
    EXPECT_EQ(Sql(L1("PRAGMA integrity_check;")), L1("ok"));
    // No index, nothing to upgrade.
    EXPECT_FALSE(UpgradeLibraryDatabase(L1("other")));
    // Asking about a project without an index must not create one as a side effect.
    EXPECT_FALSE(QFileInfo::exists(GetProjectIndexPath(L1("other"))));
}

// Files that are no sound index, each moved aside (kept as it was) and replaced by a new one.
TEST_F(CodeIndexDb, DamagedFilesAreMovedAsideAndMadeAgain) {
    // Make puts a bad file in the index's place. The cases that use SQL ignore the path they are
    // given, because the fixture's Sql works on IndexPath, which is the same file.
    struct TCase {
        const char* Label;
        std::function<void(const QString& Path)> Make;
    };
    // Returns a function that runs the statement later, when its case is reached. The parameter
    // hides the fixture's method of the same name, hence this->Sql.
    const auto cli = [this](const char* Sql) {
        return [this, Sql](const QString&) { this->Sql(L1(Sql)); };
    };
    const TCase cases[] = {
        {"empty file", [](const QString& P) { WriteBytes(P, QByteArray()); }},
        {"not a database",
         [](const QString& P) {
             // These 6,000 bytes are far more than the 100 of a SQLite header, so the file is
             // turned down for its content and not for being too short.
             WriteBytes(P, QByteArray("<?php echo 'hello';\n").repeated(300));
         }},
        {"foreign database", cli("CREATE TABLE notes (id INTEGER, body TEXT);"
                                 "INSERT INTO notes VALUES (1, 'keep me');")},
        {"half made: only the first table",
         cli("CREATE TABLE phpitems (id INTEGER PRIMARY KEY, itemtype INTEGER, name TEXT, "
             "description TEXT, inheritance TEXT, scope INTEGER, static INTEGER, start INTEGER, "
             "contents TEXT, classname TEXT, classextends TEXT, filepath INTEGER, returns TEXT, "
             "libname TEXT);")},
        {"a column missing", cli("CREATE TABLE phpitems (id, itemtype, name);"
                                 "CREATE TABLE cssitems (id, itemtype, name, contextelement, "
                                 "filepath); CREATE TABLE jsitems (id, itemtype, name, text, "
                                 "objclass, start, codelevel, filepath, level);"
                                 "CREATE TABLE files (id, filename, fileage, filesize);")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Both files go before each case. A .bad file left from the case before could otherwise be
        // taken for the one this case should produce.
        QFile::remove(IndexPath);
        QFile::remove(IndexPath + L1(".bad"));
        QDir().mkpath(QFileInfo(IndexPath).absolutePath());
        c.Make(IndexPath);
        // Read before the creation call, which moves the file away. The comparison then shows that
        // the moved file kept its bytes.
        const QByteArray before = ReadBytes(IndexPath);
        EXPECT_EQ(CreateLibraryTables(L1("demo")), ciRebuilt);
        EXPECT_EQ(ReadBytes(IndexPath + L1(".bad")), before);
        EXPECT_EQ(Sql(L1("SELECT sql FROM sqlite_master ORDER BY rowid;")).split(u'\n'),
                  ExpectedMaster());
        EXPECT_EQ(Sql(L1("PRAGMA integrity_check;")), L1("ok"));
        // The replacement must count as sound, or each call would rebuild the index again and lose
        // its items.
        EXPECT_EQ(CreateLibraryTables(L1("demo")), ciExisting);
    }
}

// Pages damaged behind an intact schema: the quick check of a full scan finds them, and so does
// a reader that runs into them, which marks the index for the next creation.
TEST_F(CodeIndexDb, CorruptPagesAreFoundByTheCheckAndByReaders) {
    int notices = 0;
    QString noticed;
    // Counts the notices and keeps the last path, so the test can check both how often the handler
    // is called and for which index.
    SetBadIndexHandler([&](const QString& Path) {
        ++notices;
        noticed = Path;
    });
    const auto makeDamaged = [this] {
        QFile::remove(IndexPath);
        ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
        TPhpItems items;
        const QString long_ = QString(300, u'x');
        // 3,000 names of more than 300 characters make over 900,000 bytes of rows. The middle of
        // the file is then item data, far from the first page, where the schema starts.
        for (int i = 0; i < 3000; ++i)
            items.push_back(PhpItem(QStringLiteral("f%1").arg(i) + long_, pitFunction, QString()));
        ASSERT_TRUE(StorePhpItems(items, L1("demo")));
        // Checkpointed into the file, then the middle of it overwritten.
        Sql(L1("PRAGMA wal_checkpoint(TRUNCATE);"));
        QFile f(IndexPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Shows that the rows have reached the main file and not just its log. With more than
        // 200,000 bytes, the 20,000 written from the middle also stay inside the file and do not
        // lengthen it.
        ASSERT_GT(f.size(), 200000);
        f.seek(f.size() / 2);
        f.write(QByteArray(20000, '\x5a'));
    };
    makeDamaged();
    EXPECT_EQ(CreateLibraryTables(L1("demo")), ciExisting); // the schema alone looks fine
    EXPECT_EQ(CreateLibraryTables(L1("demo"), true), ciRebuilt);
    // Damage found while creating is repaired on the spot, so the handler is not called. It is
    // meant for readers, which cannot rebuild the index themselves.
    EXPECT_EQ(notices, 0);

    makeDamaged();
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, L1("demo"));
    // How many rows come before the damaged pages is not fixed, so the test asks only for fewer
    // than were stored.
    EXPECT_LT(items.size(), 3000u);
    EXPECT_TRUE(IndexMarkedBad(IndexPath));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(noticed, IndexPath);
    // Told once, however often it is met.
    LoadPhpItemsFromIndex(items, true, L1("demo"));
    EXPECT_EQ(notices, 1);
    // The same kind of damage passed the plain call earlier in this test. Now the mark left by the
    // reader makes that call rebuild the index, and the rebuild clears the mark.
    EXPECT_EQ(CreateLibraryTables(L1("demo")), ciRebuilt);
    EXPECT_FALSE(IndexMarkedBad(IndexPath));
    EXPECT_EQ(Sql(L1("PRAGMA integrity_check;")), L1("ok"));
}

// A project's members repeat their class, type and file in every row: the loaded items share
// one string for each of them, and a load adds to what the list already holds.
TEST_F(CodeIndexDb, RepeatedTextsAreReadOnce) {
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const QString a = File("a.php", "1");
    const QString b = File("b.php", "2");
    ASSERT_TRUE(InsertIndexedFiles({a, b}, L1("demo")));
    TPhpItems stored;
    for (int i = 0; i < 200; ++i) {
        // The remainders mix the values: m0 is in a.php with type ?int, m5 in b.php with type
        // string, both in App\First. Equal texts thus lie in rows that are not neighbours.
        TPhpItem member = PhpItem(QStringLiteral("m%1").arg(i), pitFunction, i % 2 ? b : a);
        member.ClassName = i < 100 ? L1("App\\First") : L1("App\\Second");
        member.Returns = i % 3 ? L1("string") : L1("?int");
        stored.push_back(member);
    }
    ASSERT_TRUE(StorePhpItems(stored, L1("demo")));
    // The list starts with one item, so 201 are expected after the load, and loaded item i is
    // compared with stored item i - 1.
    TPhpItems php(1, PhpItem(L1("kept"), pitFunction, QString()));
    LoadPhpItemsFromIndex(php, true, L1("demo"));
    ASSERT_EQ(php.size(), 201u);
    EXPECT_EQ(php[0].Name, L1("kept"));
    // Strings that share their data return the same pointer from constData(). The 200 rows use two
    // classes, two types and two files, so two pointers are expected for each; separate copies
    // would give up to 200.
    QSet<const QChar*> classes, types, files;
    for (size_t i = 1; i < php.size(); ++i) {
        const TPhpItem& item = php[i];
        const TPhpItem& want = stored[i - 1];
        EXPECT_EQ(item.Name, want.Name);
        EXPECT_EQ(item.ClassName, want.ClassName);
        EXPECT_EQ(item.Returns, want.Returns);
        EXPECT_EQ(item.FilePath, want.FilePath);
        classes.insert(item.ClassName.constData());
        types.insert(item.Returns.constData());
        files.insert(item.FilePath.constData());
    }
    EXPECT_EQ(classes.size(), 2);
    EXPECT_EQ(types.size(), 2);
    EXPECT_EQ(files.size(), 2);
}

TEST_F(CodeIndexDb, ItemsRoundTrip) {
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const QString a = File("a.php", "12345");
    const QString b = File("b.css", "123");
    // This file is never written to disk. It still gets a row, with size and age 0.
    const QString gone = Files + L1("gone.js");
    ASSERT_TRUE(InsertIndexedFiles({a, b, gone}, L1("demo")));
    EXPECT_EQ(Sql(L1("SELECT filename, filesize, fileage > 0 FROM files ORDER BY id;")),
              (QStringList{a + L1("|5|1"), b + L1("|3|1"), gone + L1("|0|0")}.join(u'\n')));
    // The stamp is the modification time in nanoseconds.
    EXPECT_EQ(Sql(L1("SELECT fileage FROM files WHERE id = 1;")).toLongLong(),
              IndexFileStamp(a).Age);

    // The fields get values other than their defaults, so one that is lost while storing or
    // loading shows up. The é in Contents also checks the text encoding.
    TPhpItem full = PhpItem(L1("App\\Model"), pitClass, a);
    full.Description = L1("A model");
    full.inheritanceInfo = L1("Base: x");
    full.ItemScope = pscAbstract;
    full.isStatic = true;
    full.Start = 17;
    full.Contents = L1("héllo");
    full.ClassName = L1("C");
    full.ClassExtends = L1("Base,Trait");
    full.Returns = L1("int");
    full.LibName = L1("lib");
    ASSERT_TRUE(StorePhpItems({full, PhpItem(L1("orphan"), pitFunction, Files + L1("none.php"))},
                              L1("demo")));
    TPhpItems php;
    LoadPhpItemsFromIndex(php, true, L1("demo"));
    ASSERT_EQ(php.size(), 2u);
    const TPhpItem& r = php[0];
    EXPECT_EQ(r.Name, full.Name);
    EXPECT_EQ(r.ItemType, pitClass);
    EXPECT_EQ(r.Description, full.Description);
    EXPECT_EQ(r.inheritanceInfo, full.inheritanceInfo);
    EXPECT_EQ(r.ItemScope, pscAbstract);
    EXPECT_TRUE(r.isStatic);
    EXPECT_EQ(r.Start, 17);
    EXPECT_EQ(r.Contents, full.Contents);
    EXPECT_EQ(r.ClassName, full.ClassName);
    EXPECT_EQ(r.ClassExtends, full.ClassExtends);
    EXPECT_EQ(r.Returns, full.Returns);
    EXPECT_EQ(r.FilePath, a);
    EXPECT_TRUE(r.LibName.isEmpty()); // a project's items come from no library
    // A file without a row: filepath 0, read back without a path.
    EXPECT_EQ(Sql(L1("SELECT filepath FROM phpitems WHERE name = 'orphan';")), L1("0"));
    EXPECT_TRUE(php[1].FilePath.isEmpty());

    // Stored in an order that differs from the sorted one: btn goes in first and must come back
    // last, as "-" sorts before letters and "Alpha" before "btn".
    TCSSItems css(3);
    css[0] = {citCSSClass, L1("DIV"), L1("btn"), b, 4};
    css[1] = {citCSSId, QString(), L1("Alpha"), b, 9};
    css[2] = {citCssVar, QString(), L1("--main"), b, 12};
    ASSERT_TRUE(StoreCssItems(css, L1("demo")));
    TCSSItems cssBack;
    LoadCssItemsFromIndex(cssBack, L1("demo"));
    ASSERT_EQ(cssBack.size(), 3u);
    // Ordered by name without regard to case; the context element lower-cased.
    EXPECT_EQ(cssBack[0].Name, L1("--main"));
    EXPECT_EQ(cssBack[1].Name, L1("Alpha"));
    EXPECT_EQ(cssBack[1].ItemType, citCSSId);
    EXPECT_EQ(cssBack[2].ContextElement, L1("div"));
    EXPECT_EQ(cssBack[2].Start, 4);
    EXPECT_EQ(cssBack[2].FilePath, b);
}

// The tree is stored as flat rows, a parent before its children, each with its depth as level.
// Loading rebuilds the nesting from the order and the levels, so both must survive.
TEST_F(CodeIndexDb, ScriptTreeKeepsItsShape) {
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const QString js = File("app.js");
    ASSERT_TRUE(InsertIndexedFiles({js}, L1("demo")));
    const auto item = [&js](const char* Name, TJsItemType Type) {
        auto it = std::make_unique<TJsItem>();
        it->Name = L1(Name);
        it->ItemType = Type;
        it->FilePath = js;
        it->Text = L1(Name) + L1("()");
        return it;
    };
    TPArrJsItems tree;
    tree.push_back(item("App", jitGlobalVariable));
    tree[0]->Childs.push_back(item("config", jitProperty));
    tree[0]->Childs[0]->Childs.push_back(item("debug", jitProperty));
    tree[0]->Childs[0]->Childs.push_back(item("param", jitParameter)); // not a member
    tree[0]->Childs.push_back(item("start", jitMethod));
    tree[0]->Childs[1]->IsRef = true;
    // A local variable is not stored, and its children go with it, although "hidden" is a property
    // and would be kept elsewhere.
    tree.push_back(item("local", jitLocalVariable));
    tree[1]->Childs.push_back(item("hidden", jitProperty));
    // A function whose name is the word "function" is left out too, so just "run" follows the App
    // branch in the rows.
    tree.push_back(item("function", jitFunction));
    tree.push_back(item("run", jitFunction));
    ASSERT_TRUE(StoreJsItems(tree, L1("demo")));
    EXPECT_EQ(Sql(L1("SELECT group_concat(name || ':' || level, ' ') FROM (SELECT * FROM jsitems "
                     "ORDER BY id);")),
              L1("App:1 config:2 debug:3 start:2 run:1"));
    TPArrJsItems back;
    LoadJsItemsFromIndex(back, L1("demo"));
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0]->Childs.size(), 2u);
    ASSERT_EQ(back[0]->Childs[0]->Childs.size(), 1u);
    EXPECT_EQ(back[0]->Childs[0]->Childs[0]->Name, L1("debug"));
    EXPECT_TRUE(back[0]->Childs[1]->IsRef);
    EXPECT_EQ(back[0]->Childs[1]->Text, L1("start()"));
    EXPECT_EQ(back[0]->Childs[1]->FilePath, js);
    EXPECT_EQ(back[1]->Name, L1("run"));
}

// Levels the scanner never writes: a first row below the top, a jump of several levels, a
// fall past the top. Every row lands in the tree, none outside it.
TEST_F(CodeIndexDb, ScriptTreeOfOddLevels) {
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const struct {
        // One level per row, in the order of insertion; the rows are named a, b, c and so on.
        // Shape puts children in brackets. For "1 4 4 2 1" the rows b and c hang under a despite
        // the jump, d at level 2 joins them, and e starts a new root.
        const char* Levels;
        const char* Shape;
    } cases[] = {
        {"3 1", "a b"},
        {"1 4 4 2 1", "a(b c d) e"},
        {"1 2 3 -5 1", "a(b(c)) d e"},
        {"1 2 0 2", "a(b) c(d)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Levels);
        // The cases share one index, so the rows of the case before must go first.
        Sql(L1("DELETE FROM jsitems;"));
        QString insert;
        char name = 'a';
        for (const QString& level : L1(c.Levels).split(u' '))
            insert += QStringLiteral("INSERT INTO jsitems (itemtype, name, level) VALUES (1, '%1', "
                                     "%2);")
                          .arg(QChar(name++))
                          .arg(level);
        Sql(insert);
        TPArrJsItems back;
        LoadJsItemsFromIndex(back, L1("demo"));
        // The lambda calls itself and therefore needs a declared std::function type; with auto it
        // could not name itself in its own body.
        std::function<QString(const TPArrJsItems&)> shape = [&](const TPArrJsItems& List) {
            QStringList parts;
            for (const auto& it : List)
                parts << it->Name +
                             (it->Childs.empty() ? QString() : u'(' + shape(it->Childs) + u')');
            return parts.join(u' ');
        };
        EXPECT_EQ(shape(back), L1(c.Shape));
    }
}

TEST_F(CodeIndexDb, FilesCompareExactlyAndLeaveWithTheirItems) {
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const QString upper = File("Page.php");
    const QString lower = File("page.php");
    const QString other = File("other.php");
    ASSERT_TRUE(InsertIndexedFiles({upper, other}, L1("demo")));
    ASSERT_TRUE(StorePhpItems(
        {PhpItem(L1("p"), pitFunction, upper), PhpItem(L1("o"), pitFunction, other)}, L1("demo")));
    // Only the exact path counts as indexed.
    QStringList list{lower, upper, Files + L1("new.php")};
    // It is the passed list that shrinks here: paths the index already holds are taken out, and
    // those still to be indexed remain. Page.php leaves while page.php stays, as the two differ in
    // case.
    RemoveIndexedFiles(list, L1("demo"));
    EXPECT_EQ(list, (QStringList{lower, Files + L1("new.php")}));

    TIndexConnection connection(IndexPath);
    connection.Connect();
    // Id 1 is Page.php, the first file inserted. Its item p must go along with the file row, while
    // the other file and its item stay.
    DeleteIndexedFiles({1}, connection);
    // The check that follows reads through another process, which sees committed rows only.
    connection.Commit();
    connection.Close();
    EXPECT_EQ(Sql(L1("SELECT filename FROM files;")), other);
    EXPECT_EQ(Sql(L1("SELECT name FROM phpitems;")), L1("o"));

    // Clearing removes the rows but keeps the file and its tables, so the count below still has
    // tables to query.
    EXPECT_TRUE(ClearProjectIndex(L1("demo")));
    EXPECT_EQ(Sql(L1("SELECT (SELECT COUNT(*) FROM files) + (SELECT COUNT(*) FROM phpitems);")),
              L1("0"));
}

TEST_F(CodeIndexDb, WritersAndReadersNeedAnIndex) {
    const QString a = File("a.php");
    // Without an index the writers return false and do not create one, and the readers leave the
    // passed list as it was.
    EXPECT_FALSE(InsertIndexedFiles({a}, L1("demo")));
    EXPECT_FALSE(StorePhpItems({PhpItem(L1("f"), pitFunction, a)}, L1("demo")));
    EXPECT_FALSE(ClearProjectIndex(L1("demo")));
    TPhpItems php;
    LoadPhpItemsFromIndex(php, true, L1("demo"));
    QStringList list{a};
    RemoveIndexedFiles(list, L1("demo"));
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(php.empty());
    EXPECT_FALSE(QFileInfo::exists(IndexPath));
    // A write that fails keeps nothing and says so; a table gone marks the index damaged.
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    ASSERT_TRUE(InsertIndexedFiles({a}, L1("demo")));
    // Removed behind the library's back, so the next write meets a table that should be there.
    Sql(L1("DROP TABLE cssitems;"));
    TCSSItems css(1);
    css[0].Name = L1("x");
    css[0].FilePath = a;
    EXPECT_FALSE(StoreCssItems(css, L1("demo")));
    EXPECT_TRUE(IndexMarkedBad(IndexPath));
    EXPECT_EQ(CreateLibraryTables(L1("demo")), ciRebuilt);
}

TEST_F(CodeIndexDb, PortablePathsAreStoredInTheirPortableForm) {
    TCodeIndexSettings settings = CodeIndexSettings();
    const QString program = Files;
    // The folder ends in a slash, which the marker's own slash replaces: web/index.php below it
    // becomes %SELF%/web/index.php. The folder is captured by value because the settings keep the
    // function.
    settings.PathToPortable = [program](const QString& P) {
        return P.startsWith(program) ? L1("%SELF%/") + P.mid(program.size()) : P;
    };
    settings.PathFromPortable = [program](const QString& P) {
        // 7 is the length of "%SELF%/". The folder put in its place brings its own slash at the
        // end.
        return P.startsWith(L1("%SELF%/")) ? program + P.mid(7) : P;
    };
    // Set before anything is stored, since the paths are converted on their way into the index.
    SetCodeIndexSettings(settings);
    ASSERT_EQ(CreateLibraryTables(L1("demo")), ciCreated);
    const QString a = File("web/index.php");
    ASSERT_TRUE(InsertIndexedFiles({a}, L1("demo")));
    ASSERT_TRUE(StorePhpItems({PhpItem(L1("f"), pitFunction, a)}, L1("demo")));
    EXPECT_EQ(Sql(L1("SELECT filename FROM files;")), L1("%SELF%/web/index.php"));
    // The item's path must be converted before its file row is looked up. Unconverted it would
    // match no row and be stored as 0, like the orphan in ItemsRoundTrip.
    EXPECT_EQ(Sql(L1("SELECT filepath FROM phpitems;")), L1("1"));
    TPhpItems php;
    LoadPhpItemsFromIndex(php, true, L1("demo"));
    ASSERT_EQ(php.size(), 1u);
    // Loaded items keep the portable form; turning it back into a full path is not part of the
    // load.
    EXPECT_EQ(php[0].FilePath, L1("%SELF%/web/index.php"));
    QStringList list{a};
    // The list holds the full path and the index the portable one, and the two must still be
    // recognised as the same file.
    RemoveIndexedFiles(list, L1("demo"));
    EXPECT_TRUE(list.isEmpty());
}

// A plain prefix test would put /srv/app2/x.php into /srv/app. A folder counts as inside itself, a
// slash at its end makes no difference, case matters, and an empty folder holds nothing.
TEST(CodeIndexPaths, FolderTestComparesWholeComponents) {
    const struct {
        const char* Path;
        const char* Folder;
        bool Inside;
    } cases[] = {
        {"/srv/app/x.php", "/srv/app", true},   {"/srv/app/x.php", "/srv/app/", true},
        {"/srv/app2/x.php", "/srv/app", false}, {"/srv/App/x.php", "/srv/app", false},
        {"/srv/app", "/srv/app", true},         {"/srv/app/a/b/c.php", "/srv", true},
        {"/srv/ap", "/srv/app", false},         {"/x.php", "/", true},
        {"/srv/app/x.php", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathIsInFolder(L1(c.Path), L1(c.Folder)), c.Inside) << c.Path << " " << c.Folder;
}

TEST(CodeIndexPaths, ExtensionGroups) {
    const struct {
        const char* List;
        const char* File;
        bool Match;
    } cases[] = {
        {"php,inc,class", "/a/b.PHP", true},
        {"php,inc", "/a/b.php5", false},
        {"js,json", "/a.b/c", false},
        {"txt,<none>", "/a.b/README", true},
        {"css", "/a/b.", false},
        {"PHP", "/a/b.php", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexFileMatchesExtensions(L1(c.List), L1(c.File)), c.Match) << c.File;
}

} // namespace
