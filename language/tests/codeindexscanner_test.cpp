// The code index scanner on a temporary copy of a slice of WordPress: what a full scan stores
// against what PHP's own tokenizer finds (tests/php/php-outline.php), and the life of an index
// as files are edited, deleted and saved while scans run, are aborted and wait. Every case ends
// with SQLite's integrity check.
//
// A scan is held at a known point by a gate in the style sheet hook, which the scanner calls
// for each CSS file: the test then saves, aborts or asks for scans while it is surely running.
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexqueries.h"
#include "language/codeindexscanner.h"
#include "language/docstylesheets.h"
#include "language/tests/codeindextesting.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

// The corpus package a slice is copied from (another version holds other files: the checks
// compare with what the tokenizer, the sheet reader and the script parser find in the copies).
const QString WordPress = CorpusPath("wordpress");

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "language_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the test program
    }
}

bool WriteText(const QString& Path, const QByteArray& Text) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Text) == Text.size();
}

// Holds the scan that reaches it until released; a scan that never comes lets the wait end
// after a while instead of hanging the test.
class TGate {
public:
    void Reached() {
        std::unique_lock lock(FLock);
        FReached = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FOpen; });
    }
    bool WaitReached() {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FReached; });
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReached = false;
    bool FOpen = false;
};

class CodeIndexScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(Sandbox.Valid());
        Site = Sandbox.Path() + L1("/site");
        QDir().mkpath(Site);
        Project.Name = L1("wp");
        Project.RootFolder = Site;
        Project.FileTypes = L1("*.php;*.css;*.js;*.txt");
        Project.LibraryPaths = {Site};
        Source = std::make_shared<TFixedProjectSource>(Project);
        SetCurrentProjectSource(Source);
        TCodeIndexScanHooks hooks = DefaultCodeIndexScanHooks();
        hooks.CollectCssItems = [this](const QString& File, TCSSItems& Items, bool WithVars) {
            if (Gated.load())
                Gate.Reached();
            CollectCssItems(File, Items, WithVars);
        };
        const auto empty = hooks.EmptyProjectCaches;
        hooks.EmptyProjectCaches = [this, empty] {
            ++CachesEmptied;
            empty();
        };
        SetCodeIndexScanHooks(hooks);
        StartCodeIndexScanner();
        Scanner = ::CodeIndexScanner();
        ASSERT_NE(Scanner, nullptr);
        IndexPath = GetProjectIndexPath(Project.Name);
    }
    void TearDown() override {
        Gate.Open();
        StopCodeIndexScanner();
        SetCodeIndexScanHooks(DefaultCodeIndexScanHooks());
        SetCurrentProjectSource(nullptr);
    }

    // Copies every Step-th PHP file of WordPress (their folders kept) and a few scripts and
    // sheets, those of them the installed version holds; the copies' paths.
    QStringList CopySlice(int Step) {
        QStringList copies;
        const QStringList php = PhpCorpusFiles(WordPress);
        for (qsizetype i = 0; i < php.size(); i += Step)
            copies << php[i];
        for (const char* f : {"wp-includes/js/admin-bar.js", "wp-includes/js/wp-util.js",
                              "wp-includes/css/buttons.css", "wp-includes/css/admin-bar.css"})
            if (QFileInfo::exists(WordPress + u'/' + L1(f)))
                copies << WordPress + u'/' + L1(f);
        QStringList result;
        for (const QString& from : copies) {
            const QString to = Site + from.mid(WordPress.size());
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (QFile::copy(from, to))
                result << to;
        }
        return result;
    }
    void FullScan(bool EmptyIndex = false) {
        ScanProject(Project.Name, Project.FileTypes, Project.LibraryPaths.join(u'|'), QString(),
                    Project.ExcludeFilters, Project.RootFolder, EmptyIndex);
    }
    void WaitIdle() {
        ASSERT_TRUE(Scanner->WaitUntilIdle(60000));
        QCoreApplication::processEvents();
    }
    QString Sql(const QString& Query) {
        bool ok = false;
        const QString out = SqliteCli(IndexPath, Query, &ok);
        EXPECT_TRUE(ok) << qPrintable(Query);
        return out;
    }
    QStringList IndexedFiles() {
        return Sql(L1("SELECT filename FROM files ORDER BY filename;"))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The names of the PHP items of one file, sorted.
    QStringList PhpNamesOf(const QString& File) {
        QStringList names;
        TPhpItems items;
        LoadPhpItemsFromIndex(items, true, Project.Name);
        for (const TPhpItem& item : items)
            if (item.FilePath == File)
                names << item.Name;
        names.sort();
        return names;
    }
    void ExpectSound() { EXPECT_EQ(Sql(L1("PRAGMA integrity_check;")), L1("ok")); }

    TCodeIndexSandbox Sandbox;
    QString Site;
    QString IndexPath;
    TCodeIndexProject Project;
    std::shared_ptr<TFixedProjectSource> Source;
    TLibraryScannerThread* Scanner = nullptr;
    std::atomic<bool> Gated{false};
    TGate Gate;
    int CachesEmptied = 0;
};

// Every class, function and method that PHP's tokenizer finds in the slice is in the index
// after one full scan, each file listed once with its stamp.
TEST_F(CodeIndexScan, FullScanHoldsWhatTheTokenizerFinds) {
    const QString php = QStandardPaths::findExecutable(L1("php"));
    if (php.isEmpty() || !QFileInfo::exists(WordPress))
        GTEST_SKIP() << "php-cli or wordpress is not installed";
    const QStringList copies = CopySlice(8);
    ASSERT_FALSE(copies.isEmpty());
    int progressParsed = 0, progressTotal = 0, newData = 0;
    Scanner->OnProgress = [&](const QString&, int Parsed, int Total) {
        progressParsed = Parsed;
        progressTotal = Total;
    };
    Scanner->OnNewData = [&](const QString& P) {
        EXPECT_EQ(P, Project.Name);
        ++newData;
    };
    SetIndexRefreshFlag(rfPhpItems, false);
    FullScan();
    WaitIdle();
    EXPECT_EQ(progressParsed, copies.size());
    EXPECT_EQ(progressTotal, copies.size());
    EXPECT_EQ(newData, 1);
    EXPECT_TRUE(IndexRefreshFlag(rfPhpItems));
    EXPECT_EQ(Scanner->ScannedFilesCount(), copies.size());
    QStringList sorted = copies;
    sorted.sort();
    EXPECT_EQ(IndexedFiles(), sorted);
    const QString one = copies.first();
    EXPECT_EQ(Sql(QStringLiteral("SELECT fileage || ' ' || filesize FROM files WHERE filename = "
                                 "'%1';")
                      .arg(one)),
              QStringLiteral("%1 %2").arg(IndexFileStamp(one).Age).arg(IndexFileStamp(one).Size));

    // The tokenizer's declarations of the PHP copies.
    QTemporaryDir tmp;
    QFile list(tmp.filePath(L1("files.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    for (const QString& f : copies)
        if (f.endsWith(L1(".php")))
            list.write(f.toUtf8() + '\n');
    list.close();
    QProcess proc;
    proc.start(php, {L1("-d"), L1("memory_limit=-1"),
                     L1(CORVEL_SOURCE_DIR "/language/tests/php/php-outline.php"), list.fileName(),
                     tmp.filePath(L1("outline.txt"))});
    ASSERT_TRUE(proc.waitForFinished(300000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().constData();
    QFile outline(tmp.filePath(L1("outline.txt")));
    ASSERT_TRUE(outline.open(QIODevice::ReadOnly));

    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, Project.Name);
    QSet<QString> ours;
    for (const TPhpItem& it : items) {
        if (it.ItemType == pitClass)
            ours << L1("class\t") + it.Name + u'\t' + it.FilePath;
        else if (it.ItemType == pitFunction && it.ClassName.isEmpty())
            ours << L1("function\t") + QString(it.Name).remove(u'&') + u'\t' + it.FilePath;
        else if (it.ItemType == pitFunction)
            ours << L1("method\t") + it.ClassName + L1("::") + QString(it.Name).remove(u'&') +
                        u'\t' + it.FilePath;
    }
    QString file;
    int checked = 0;
    QStringList missing;
    for (const QByteArray& raw : outline.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(raw).split(u'\t');
        if (f.size() < 2)
            continue;
        if (f[0] == L1("F") || f[0] == L1("S")) {
            file = f[0] == L1("F") ? f[1] : QString();
            continue;
        }
        if (file.isEmpty() ||
            (f[0] != L1("class") && f[0] != L1("function") && f[0] != L1("method")))
            continue;
        ++checked;
        const QString key = f[0] + u'\t' + f[1] + u'\t' + file;
        if (!ours.contains(key))
            missing << key;
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.mid(0, 20).join(u'\n'));
    // The sheets' classes and the scripts' declarations are there too, each with its file: what
    // the sheet reader and the script parser find in the copies. A class of several sheets is
    // kept once, with the first; a script's anonymous functions and locals are not kept.
    TCSSItems css;
    LoadCssItemsFromIndex(css, Project.Name);
    TPArrJsItems js;
    LoadJsItemsFromIndex(js, Project.Name);
    const auto inOrder = [](const QSet<QString>& Names) {
        QStringList list = Names.values();
        list.sort();
        return list;
    };
    QSet<QString> sheetClasses, indexedClasses;
    for (const QString& copy : copies) {
        if (copy.endsWith(L1(".css"))) {
            TCSSItems read;
            CollectCssItems(copy, read, false);
            QSet<QString> own;
            for (const TCSSItem& it : read)
                if (it.ItemType == citCSSClass)
                    own << it.Name;
            sheetClasses += own;
            for (const TCSSItem& it : css)
                if (it.ItemType == citCSSClass && it.FilePath == copy) {
                    EXPECT_TRUE(own.contains(it.Name)) << qPrintable(copy + u' ' + it.Name);
                    indexedClasses << it.Name;
                }
        } else if (copy.endsWith(L1(".js"))) {
            TPArrJsItems parsed;
            ParseJsFileForIndex(copy, parsed);
            QSet<QString> expected, indexed;
            for (const PTJsItem& it : parsed)
                if (!it->IsRef && it->ItemType != jitLocalVariable && it->Name != L1("function"))
                    expected << it->Name;
            for (const PTJsItem& it : js)
                if (!it->IsRef && it->FilePath == copy)
                    indexed << it->Name;
            EXPECT_EQ(inOrder(indexed), inOrder(expected)) << qPrintable(copy);
        }
    }
    EXPECT_EQ(inOrder(indexedClasses), inOrder(sheetClasses));
    ExpectSound();
}

// Edits and deletions outside the program reach the index at the next full scan, and only the
// changed files are parsed again.
TEST_F(CodeIndexScan, FullScanFollowsEditsAndDeletions) {
    const QString log = Sandbox.Path() + L1("/library.log");
    Scanner->SetLogFileName(log);
    const QString a = Site + L1("/a.php");
    const QString b = Site + L1("/sub/b.php");
    const QString c = Site + L1("/c.php");
    ASSERT_TRUE(WriteText(a, "<?php function alpha() {}\n"));
    ASSERT_TRUE(WriteText(b, "<?php class Beta { function run() {} }\n"));
    ASSERT_TRUE(WriteText(c, "<?php function gamma() {}\n"));
    FullScan();
    WaitIdle();
    EXPECT_EQ(PhpNamesOf(a), QStringList{L1("alpha")});
    EXPECT_EQ(PhpNamesOf(b), (QStringList{L1("Beta"), L1("run")}));

    ASSERT_TRUE(WriteText(a, "<?php function alpha2() {}\nfunction alpha3() {}\n"));
    ASSERT_TRUE(QFile::remove(c));
    QFile::remove(log);
    FullScan();
    WaitIdle();
    EXPECT_EQ(PhpNamesOf(a), (QStringList{L1("alpha2"), L1("alpha3")}));
    EXPECT_TRUE(PhpNamesOf(c).isEmpty());
    EXPECT_EQ(IndexedFiles(), (QStringList{a, b}));
    // Only the edited file was read again.
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QRegularExpression stamp(
        L1("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: (.*)$"));
    QStringList texts;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = stamp.match(line);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(line);
        texts << m.captured(1);
    }
    EXPECT_EQ(texts, (QStringList{L1("Started: ") + a, L1("Finished: ") + a,
                                  L1("Saving project: wp"), L1("Finished saving project: wp")}));
    ExpectSound();
}

// What PHP 8 classes declare reaches the index: properties typed with names that hold keywords'
// letters, promoted constructor parameters with their type and visibility, each name of a
// statement that declares several; an anonymous class gives no name at all, neither its own
// nor its methods' as global functions.
TEST_F(CodeIndexScan, ModernClassesAndAnonymousOnes) {
    const QString file = Site + L1("/app/Service.php");
    ASSERT_TRUE(WriteText(file, "<?php\nnamespace App;\n\n"
                                "final readonly class Service {\n"
                                "    private LoggerInterface $logger;\n"
                                "    public $a, $b;\n"
                                "    public function __construct(private Money $price,\n"
                                "                                public readonly int $n = 0) {}\n"
                                "}\n\n"
                                "return new class extends Migration {\n"
                                "    public function up(): void {}\n"
                                "    public function down(): void {}\n"
                                "};\n\n"
                                "function helper() {}\n"));
    FullScan();
    WaitIdle();
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, Project.Name);
    QStringList found;
    for (const TPhpItem& it : items) {
        if (it.FilePath != file)
            continue;
        QString line = QString::number(it.ItemType) + u' ' + it.Name;
        if (!it.ClassName.isEmpty())
            line += L1(" of ") + it.ClassName;
        if (!it.Returns.isEmpty())
            line += L1(": ") + it.Returns;
        found << line + L1(" scope ") + QString::number(it.ItemScope);
    }
    found.sort();
    const auto kind = [](TPhpItemType Type, const char* Rest) {
        return QString::number(Type) + u' ' + L1(Rest);
    };
    QStringList expected = {
        kind(pitClass, "App\\Service scope 5"),
        kind(pitProperty, "$logger of App\\Service: LoggerInterface scope 1"),
        kind(pitProperty, "$a of App\\Service scope 2"),
        kind(pitProperty, "$b of App\\Service scope 2"),
        kind(pitProperty, "$price of App\\Service: Money scope 1"),
        kind(pitProperty, "$n of App\\Service: int scope 2"),
        kind(pitFunction, "__construct of App\\Service scope 2"),
        kind(pitFunction, "App\\helper scope 0"),
    };
    expected.sort();
    EXPECT_EQ(found, expected);
    ExpectSound();
}

// Files whose names differ only in letter case are two files, and a folder whose name begins
// with the project folder's is another folder.
TEST_F(CodeIndexScan, PathsCompareExactly) {
    const QString upper = Site + L1("/Page.php");
    const QString lower = Site + L1("/page.php");
    ASSERT_TRUE(WriteText(upper, "<?php function pageUpper() {}\n"));
    ASSERT_TRUE(WriteText(lower, "<?php function pageLower() {}\n"));
    FullScan();
    WaitIdle();
    EXPECT_EQ(PhpNamesOf(upper), QStringList{L1("pageUpper")});
    EXPECT_EQ(PhpNamesOf(lower), QStringList{L1("pageLower")});

    ASSERT_TRUE(WriteText(lower, "<?php function pageLower2() {}\n"));
    QueueSavedFileForScan(lower);
    WaitIdle();
    EXPECT_EQ(PhpNamesOf(upper), QStringList{L1("pageUpper")});
    EXPECT_EQ(PhpNamesOf(lower), QStringList{L1("pageLower2")});

    ASSERT_TRUE(QFile::remove(upper));
    FullScan();
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{lower});

    // Outside the project's folders: "/site2" is not inside "/site", "/Site" neither.
    const int emptied = CachesEmptied;
    for (const char* outside : {"/site2/x.php", "/Site/x.php"}) {
        const QString path = Sandbox.Path() + L1(outside);
        ASSERT_TRUE(WriteText(path, "<?php function outside() {}\n"));
        QueueSavedFileForScan(path);
    }
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{lower});
    // The caches were emptied all the same.
    EXPECT_EQ(CachesEmptied, emptied + 2);
    ExpectSound();
}

// A saved file of no indexed language gets its row and no items; saving twice while a scan
// runs queues it once; the saved version is what the index holds at the end.
TEST_F(CodeIndexScan, SavesDuringAScan) {
    const QString css = Site + L1("/style.css");
    const QString a = Site + L1("/a.php");
    const QString notes = Site + L1("/notes.txt");
    ASSERT_TRUE(WriteText(css, ".x {}\n"));
    ASSERT_TRUE(WriteText(a, "<?php function before() {}\n"));
    ASSERT_TRUE(WriteText(notes, "plain text\n"));
    Gated = true;
    FullScan();
    ASSERT_TRUE(Gate.WaitReached()); // the full scan is reading style.css
    ASSERT_TRUE(WriteText(a, "<?php function after() {}\n"));
    QueueSavedFileForScan(a);
    QueueSavedFileForScan(a);
    QueueSavedFileForScan(notes);
    Gated = false;
    Gate.Open();
    WaitIdle();
    // The full scan, then one scan of a.php and one of notes.txt.
    EXPECT_EQ(Scanner->FinishedScans(), 3);
    EXPECT_EQ(PhpNamesOf(a), QStringList{L1("after")});
    // The text file was not listed by the full scan but saved: a row without items.
    EXPECT_EQ(IndexedFiles(), (QStringList{a, notes, css}));
    EXPECT_EQ(Sql(L1("SELECT COUNT(*) FROM phpitems WHERE filepath = (SELECT id FROM files WHERE "
                     "filename LIKE '%notes.txt');")),
              L1("0"));
    ExpectSound();
}

// An aborted scan leaves the index as it was and the thread ready: a file saved afterwards is
// indexed, and the next full scan runs to its end.
TEST_F(CodeIndexScan, AbortThenSave) {
    const QString css = Site + L1("/style.css");
    const QString a = Site + L1("/a.php");
    ASSERT_TRUE(WriteText(css, ".x {}\n"));
    ASSERT_TRUE(WriteText(a, "<?php function alpha() {}\n"));
    Gated = true;
    FullScan();
    ASSERT_TRUE(Gate.WaitReached());
    Scanner->AbortScanning(); // returns at once
    EXPECT_TRUE(Scanner->Scanning());
    Gated = false;
    Gate.Open();
    ASSERT_TRUE(Scanner->AbortScanningAndWait(20000));
    EXPECT_EQ(Scanner->AbortedScans(), 1);
    EXPECT_TRUE(IndexedFiles().isEmpty());

    QueueSavedFileForScan(a);
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{a});
    EXPECT_FALSE(Scanner->Scanning());
    FullScan();
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), (QStringList{a, css}));
    EXPECT_EQ(Scanner->AbortedScans(), 1);
    ExpectSound();
}

// A full scan asked for while another runs and files wait is not lost: the running one stops,
// the files are scanned, then the new full scan.
TEST_F(CodeIndexScan, FullScanWhileFilesWait) {
    const QString css = Site + L1("/style.css");
    ASSERT_TRUE(WriteText(css, ".x {}\n"));
    QStringList phps;
    for (int i = 0; i < 5; ++i) {
        phps << Site + QStringLiteral("/f%1.php").arg(i);
        ASSERT_TRUE(
            WriteText(phps.last(), QStringLiteral("<?php function f%1() {}\n").arg(i).toUtf8()));
    }
    Gated = true;
    FullScan();
    ASSERT_TRUE(Gate.WaitReached());
    for (const QString& f : phps.mid(0, 3))
        QueueSavedFileForScan(f);
    const QString late = Site + L1("/late.php");
    ASSERT_TRUE(WriteText(late, "<?php function late() {}\n"));
    FullScan(); // aborts the running scan without waiting, and waits for its turn
    Gated = false;
    Gate.Open();
    WaitIdle();
    EXPECT_EQ(Scanner->AbortedScans(), 1);
    QStringList all = phps;
    all << css << late;
    all.sort();
    EXPECT_EQ(IndexedFiles(), all);
    EXPECT_EQ(PhpNamesOf(late), QStringList{L1("late")});
    ExpectSound();
}

// A damaged index is moved aside and made again by the next scan, which fills it; the user
// interface hears of it once and the log has a line.
TEST_F(CodeIndexScan, DamagedIndexIsRebuiltAndScanned) {
    const QString log = Sandbox.Path() + L1("/library.log");
    Scanner->SetLogFileName(log);
    QStringList notices;
    Scanner->OnIndexRebuilt = [&](const QString& P, const QString& Aside) {
        notices << P + L1(" ") + Aside;
    };
    const QString a = Site + L1("/a.php");
    const QString b = Site + L1("/b.php");
    ASSERT_TRUE(WriteText(a, "<?php function alpha() {}\n"));
    ASSERT_TRUE(WriteText(b, "<?php function beta() {}\n"));
    ASSERT_TRUE(WriteText(IndexPath, QByteArray("this is no database\n").repeated(100)));
    // A saved file finds the damage: the index is made again and the whole project scanned.
    QueueSavedFileForScan(a);
    WaitIdle();
    EXPECT_EQ(notices, QStringList{L1("wp ") + IndexPath + L1(".bad")});
    EXPECT_EQ(IndexedFiles(), (QStringList{a, b}));
    EXPECT_TRUE(QFileInfo::exists(IndexPath + L1(".bad")));
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains("was damaged: kept as"));
    ExpectSound();

    // Damage a reader meets: the index is marked and the current project scanned again.
    Sql(L1("DROP TABLE jsitems;"));
    TPArrJsItems js;
    LoadJsItemsFromIndex(js, Project.Name);
    EXPECT_TRUE(IndexMarkedBad(IndexPath));
    QCoreApplication::processEvents(); // the handler's queued call starts the scan
    WaitIdle();
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(IndexedFiles(), (QStringList{a, b}));
    ExpectSound();
}

// Emptying the index keeps what the index showed until the scan stores its result.
TEST_F(CodeIndexScan, EmptiedIndexIsRefilled) {
    const QString a = Site + L1("/a.php");
    ASSERT_TRUE(WriteText(a, "<?php function alpha() {}\n"));
    FullScan();
    WaitIdle();
    // A row for a file that is not part of the project any more.
    Sql(L1("INSERT INTO files (filename, fileage, filesize) VALUES ('/elsewhere.php', 1, 1);"));
    FullScan(true);
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{a});
    EXPECT_EQ(PhpNamesOf(a), QStringList{L1("alpha")});
    ExpectSound();
}

TEST_F(CodeIndexScan, PortablePathsReplaceTheirOwnRows) {
    TCodeIndexSettings settings = CodeIndexSettings();
    const QString program = Sandbox.Path() + u'/';
    settings.PathToPortable = [program](const QString& P) {
        return P.startsWith(program) ? L1("%SELF%/") + P.mid(program.size()) : P;
    };
    settings.PathFromPortable = [program](const QString& P) {
        return P.startsWith(L1("%SELF%/")) ? program + P.mid(7) : P;
    };
    SetCodeIndexSettings(settings);
    const QString a = Site + L1("/a.php");
    ASSERT_TRUE(WriteText(a, "<?php function alpha() {}\n"));
    FullScan();
    WaitIdle();
    ASSERT_TRUE(WriteText(a, "<?php function alpha2() {}\n"));
    QueueSavedFileForScan(a);
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{L1("%SELF%/site/a.php")});
    EXPECT_EQ(Sql(L1("SELECT name FROM phpitems;")), L1("alpha2"));
    // Nothing changed: the next full scan keeps the row and reads nothing.
    const QString log = Sandbox.Path() + L1("/library.log");
    Scanner->SetLogFileName(log);
    FullScan();
    WaitIdle();
    EXPECT_EQ(IndexedFiles(), QStringList{L1("%SELF%/site/a.php")});
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(logFile.readAll().contains("Started: "));
    ExpectSound();
}

// The user interface keeps working on the index while scans run, without waiting for them:
// saves, reads, listings, aborts and new full scans mixed. At the end the index holds every file
// once with its last text.
TEST_F(CodeIndexScan, BusyUserInterfaceDuringScans) {
    if (!QFileInfo::exists(WordPress))
        GTEST_SKIP() << "wordpress is not installed";
    const QStringList copies = CopySlice(16);
    QStringList edited;
    for (int i = 0; i < 4; ++i)
        edited << Site + QStringLiteral("/edited%1.php").arg(i);
    for (const QString& f : edited)
        ASSERT_TRUE(WriteText(f, "<?php function start() {}\n"));
    int progress = 0;
    Scanner->OnProgress = [&](const QString&, int, int) { ++progress; };
    FullScan();
    for (int round = 0; round < 40; ++round) {
        const QString& f = edited[round % edited.size()];
        ASSERT_TRUE(
            WriteText(f, QStringLiteral("<?php function round%1() {}\n").arg(round).toUtf8()));
        QueueSavedFileForScan(f);
        // Reads now and then only: SQLite's own locks order everything around them, which
        // would hide from ThreadSanitizer what the scanner's lock alone must order.
        if (round % 10 == 5) {
            TPhpItems php;
            LoadPhpItemsFromIndex(php, true, Project.Name);
            TCSSItems css;
            LoadCssItemsFromIndex(css, Project.Name);
            TPArrJsItems js;
            LoadJsItemsFromIndex(js, Project.Name);
        }
        (void)Scanner->ScannedFilesCount();
        (void)Scanner->Scanning();
        if (round % 10 == 3)
            StartPreCacheFiles(Project.Name, Project.LibraryPaths, Project.FileTypes, QStringList(),
                               Project.RootFolder);
        if (round % 10 == 7)
            FullScan(); // stops the running scan without waiting
        if (round % 10 == 9)
            Scanner->GetFilesList(Project.Name, Project.FileTypes, Project.LibraryPaths,
                                  QStringList(), Project.RootFolder);
        QCoreApplication::processEvents();
    }
    FullScan();
    WaitIdle();
    EXPECT_GT(progress, 0);
    QStringList all = copies + edited;
    all.sort();
    EXPECT_EQ(IndexedFiles(), all);
    for (int i = 0; i < edited.size(); ++i)
        EXPECT_EQ(PhpNamesOf(edited[i]), QStringList{QStringLiteral("round%1").arg(36 + i)});
    ExpectSound();
}

// The listing for the assistant: made on the listing thread, counted once it is whole, reused;
// the scanner ends cleanly while both threads are busy.
TEST_F(CodeIndexScan, ListingInTheBackground) {
    if (!QFileInfo::exists(WordPress))
        GTEST_SKIP() << "wordpress is not installed";
    const QStringList copies = CopySlice(4);
    Project.ExcludeFilters = {L1("wp-admin/*.*")};
    StartPreCacheFiles(Project.Name, Project.LibraryPaths, Project.FileTypes,
                       Project.ExcludeFilters, Project.RootFolder);
    const int expected = int(std::count_if(copies.begin(), copies.end(), [this](const QString& F) {
        return !F.startsWith(Site + L1("/wp-admin/"));
    }));
    for (int i = 0; i < 500 && Scanner->ScannedFilesCount() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Scanner->ScannedFilesCount(), expected);
    const QStringList listed = Scanner->GetFilesList(Project.Name, Project.FileTypes, QStringList(),
                                                     QStringList(), QString());
    EXPECT_EQ(listed.size(), expected); // from the cache: no folders were given
    // Stopped in the middle of everything.
    FullScan();
    StartPreCacheFiles(L1("other"), Project.LibraryPaths, Project.FileTypes, QStringList(),
                       Project.RootFolder);
    StopCodeIndexScanner();
    Scanner = nullptr;
    EXPECT_EQ(::CodeIndexScanner(), nullptr);
}

} // namespace
