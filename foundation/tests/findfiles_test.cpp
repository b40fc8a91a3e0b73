/*
 * Runs FindFiles and RemoveExcludedPaths against real folder trees on disk and compares the sorted
 * path lists and skipped counts with hand-written ones. The FindFilesTest fixture builds a small
 * tree with links and a pipe for the tests of masks, exclusion, links and times; the plain tests
 * make their own folders. FindFiles gives its answer through the result list and skipped count
 * passed to it, so tests seed these with stale values to show that they are replaced. Abort goes
 * through an atomic flag shared by caller, search and callback, and the threaded tests read
 * results only after joining the worker.
 */
#include "foundation/proclib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folders first, since opening a file for writing does not: for
// ".../src/lib/b.php" the path is cut at the last slash and ".../src/lib" is made. A failed ASSERT
// here leaves only this helper, not the test that called it.
void WriteFile(const QString& Path, const QByteArray& Data = QByteArray("x")) {
    QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << Path.toStdString();
    file.write(Data);
}

// The file has to be open for setFileTime to work. ReadWrite keeps the contents, where WriteOnly
// would empty the file. Through a link, the time of the target is what changes.
void SetModified(const QString& Path, const QDateTime& Time) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(Time, QFileDevice::FileModificationTime));
}

// A small project tree: PHP and CSS sources, images, files differing only in letter case, a
// vendor folder to exclude, a link looping back to the root, a link to a file, a dangling link
// and a named pipe that must never be handed to a reader.
class FindFilesTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so tests can take the tree as
    // complete. Tests that count files depend on these exact names: 9 files at the top (alias.php
    // included) and 16 in the whole tree.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FRoot = FDir.path();
        for (const char* name :
             {"index.php", "style.css", "logo.png", "README", "B.PHP", "Notes.txt", "notes.txt",
              ".htaccess", "src/a.php", "src/lib/b.php", "src/lib/icon.ico", "src/page.html",
              "vendor/pkg/x.php", "vendor/pkg/y.php"})
            WriteFile(FRoot + u'/' + QString::fromLatin1(name));
        // The length is given because the data holds NUL bytes; without it QByteArray would stop
        // at the first one and keep 4 bytes instead of 6.
        WriteFile(FRoot + u"/img/photo.JPG"_s, QByteArray("\xff\xd8\xff\xe0\0\0", 6));
        // Link targets are relative to the folder holding the link, so ".." in src leads back to
        // the root. A search that followed it without noticing the loop would list the same files
        // again under src/up.
        ASSERT_TRUE(QFile::link(u".."_s, FRoot + u"/src/up"_s));
        ASSERT_TRUE(QFile::link(u"index.php"_s, FRoot + u"/alias.php"_s));
        ASSERT_TRUE(QFile::link(u"nowhere.php"_s, FRoot + u"/broken.php"_s));
        // Opening a pipe for reading blocks until a writer appears, so a search that tried to read
        // this one could hang. Its name ends in .php so that the mask alone does not keep it out.
        ASSERT_EQ(::mkfifo(QFile::encodeName(FRoot + u"/pipe.php"_s).constData(), 0600), 0);
    }

    // Keeps the order of Names, so expected lists must already be written in the order the search
    // returns.
    QStringList Rooted(const QStringList& Names) const {
        QStringList result;
        for (const QString& name : Names)
            result.append(FRoot + u'/' + name);
        return result;
    }

    // Removes the folder with its contents when the fixture is destroyed. Each test gets a fixture
    // of its own, so a test may add links or change times without affecting the others.
    QTemporaryDir FDir;
    QString FRoot;
};

} // namespace

TEST_F(FindFilesTest, FindsEveryRegularFileOnceInCaselessOrder) {
    std::atomic<bool> abort = false;
    QStringList result = {u"stale"_s};
    int skipped = -1;
    // The trailing slash must not show up doubled in the results, and the empty mask string takes
    // every file.
    FindFiles(FRoot + u'/', QString(), true, abort, result, false, skipped);
    // Letter case decides only between names that are otherwise equal: "Notes.txt" comes before
    // "notes.txt" because N is the smaller code unit, while "B.PHP" still follows "alias.php".
    const QStringList expected =
        Rooted({u".htaccess"_s, u"alias.php"_s, u"B.PHP"_s, u"img/photo.JPG"_s, u"index.php"_s,
                u"logo.png"_s, u"Notes.txt"_s, u"notes.txt"_s, u"README"_s, u"src/a.php"_s,
                u"src/lib/b.php"_s, u"src/lib/icon.ico"_s, u"src/page.html"_s, u"style.css"_s,
                u"vendor/pkg/x.php"_s, u"vendor/pkg/y.php"_s});
    EXPECT_EQ(result, expected);
    // The dangling link and the pipe are left out without being counted as skipped.
    EXPECT_EQ(skipped, 0);
    EXPECT_FALSE(abort);
}

TEST_F(FindFilesTest, MasksAndSkippedCount) {
    struct Case {
        QString Masks;
        bool Recursive;
        bool SkipBinary;
        QStringList Found;
        int Skipped;
    };
    // Found and Skipped add up to the files looked at: 9 for the top folder (3 + 6, 2 + 7, 8 + 1)
    // and 16 for the tree (7 + 9, 13 + 3, 0 + 16). A new file in SetUp therefore changes these
    // counts. The last row shows that SkipBinary wins over a mask naming the binary type outright.
    const Case cases[] = {
        // Pipes and dangling links are not files; everything else at the top that is not PHP
        // counts as skipped.
        {u"*.php"_s, false, false, {u"alias.php"_s, u"B.PHP"_s, u"index.php"_s}, 6},
        {u"*.css;README"_s, false, false, {u"README"_s, u"style.css"_s}, 7},
        {u"*.php"_s,
         true,
         false,
         {u"alias.php"_s, u"B.PHP"_s, u"index.php"_s, u"src/a.php"_s, u"src/lib/b.php"_s,
          u"vendor/pkg/x.php"_s, u"vendor/pkg/y.php"_s},
         9},
        {u"*"_s,
         true,
         true,
         {u".htaccess"_s, u"alias.php"_s, u"B.PHP"_s, u"index.php"_s, u"Notes.txt"_s,
          u"notes.txt"_s, u"README"_s, u"src/a.php"_s, u"src/lib/b.php"_s, u"src/page.html"_s,
          u"style.css"_s, u"vendor/pkg/x.php"_s, u"vendor/pkg/y.php"_s},
         3},
        // The old spelling of every file takes the names without a dot too.
        {u"*.*;*.php"_s,
         false,
         true,
         {u".htaccess"_s, u"alias.php"_s, u"B.PHP"_s, u"index.php"_s, u"Notes.txt"_s,
          u"notes.txt"_s, u"README"_s, u"style.css"_s},
         1},
        {u"*.png"_s, true, true, {}, 16},
    };
    for (const Case& c : cases) {
        std::atomic<bool> abort = false;
        QStringList result;
        int skipped = -1;
        FindFiles(FRoot, c.Masks, c.Recursive, abort, result, c.SkipBinary, skipped);
        EXPECT_EQ(result, Rooted(c.Found)) << c.Masks.toStdString();
        EXPECT_EQ(skipped, c.Skipped) << c.Masks.toStdString();
    }
}

TEST_F(FindFilesTest, ExcludedFolderIsRemoved) {
    std::atomic<bool> abort = false;
    QStringList result;
    int skipped = 0;
    FindFiles(FRoot, u"*.php"_s, true, abort, result, false, skipped);
    // Exclusion is a separate step on the finished list, with masks relative to the root and
    // either kind of slash. The vendor mask also reaches the deeper vendor/pkg, while src/lib goes
    // without taking src/a.php along: 7 paths become 4.
    RemoveExcludedPaths(result, {u"vendor\\*.*"_s, u"src/lib/*.*"_s}, FRoot);
    EXPECT_EQ(result, Rooted({u"alias.php"_s, u"B.PHP"_s, u"index.php"_s, u"src/a.php"_s}));
}

// A link to a folder or a file outside the tree (a system folder, a file elsewhere) is not
// searched through unless asked; links that stay inside the tree still are.
TEST_F(FindFilesTest, LinksOutOfTheTreeAreFollowedOnlyWhenAsked) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    WriteFile(outside.path() + u"/sys/conf.php"_s);
    WriteFile(outside.path() + u"/secret.php"_s);
    ASSERT_TRUE(QFile::link(outside.path() + u"/sys"_s, FRoot + u"/src/system"_s));
    ASSERT_TRUE(QFile::link(outside.path() + u"/secret.php"_s, FRoot + u"/secret.php"_s));
    ASSERT_TRUE(QFile::link(u"../src/lib/b.php"_s, FRoot + u"/img/b.php"_s)); // stays inside
    // The file b.php is listed under both img and src/lib: a link to a file counts as an entry of
    // its own, as alias.php does.
    const QStringList inside =
        Rooted({u"alias.php"_s, u"B.PHP"_s, u"img/b.php"_s, u"index.php"_s, u"src/a.php"_s,
                u"src/lib/b.php"_s, u"vendor/pkg/x.php"_s, u"vendor/pkg/y.php"_s});
    for (const bool follow : {false, true}) {
        std::atomic<bool> abort = false;
        QStringList result;
        int skipped = 0;
        FindFiles(FRoot, u"*.php"_s, true, abort, result, false, skipped, QDateTime(), nullptr,
                  follow);
        QStringList expected = inside;
        if (follow) {
            expected += Rooted({u"secret.php"_s, u"src/system/conf.php"_s});
            // The added paths belong in the middle of the list. A caseless sort is enough, as no
            // two names here differ only in case.
            expected.sort(Qt::CaseInsensitive);
        }
        EXPECT_EQ(result, expected) << follow;
    }
    // The searched folder given through a link of its own is still the tree.
    const QString viaLink = outside.path() + u"/project"_s;
    // The root is now itself a link, lying in another folder. Its target must count as the tree,
    // or all files would seem to be outside; the results still keep the path as it was given. The
    // mask "b.php" also finds B.PHP, so masks ignore case.
    ASSERT_TRUE(QFile::link(FRoot, viaLink));
    std::atomic<bool> abort = false;
    QStringList result;
    int skipped = 0;
    FindFiles(viaLink, u"b.php"_s, true, abort, result, false, skipped);
    EXPECT_EQ(result, QStringList({viaLink + u"/B.PHP"_s, viaLink + u"/img/b.php"_s,
                                   viaLink + u"/src/lib/b.php"_s}));
}

TEST_F(FindFilesTest, ModifiedAfterIsStrict) {
    const QDateTime old = QDateTime::fromString(u"2020-01-01T00:00:00Z"_s, Qt::ISODate);
    const QDateTime cut = QDateTime::fromString(u"2021-06-01T12:00:00.250Z"_s, Qt::ISODate);
    QDir dir(FRoot);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        // Opening the dangling link for ReadWrite would create its missing target and so add a
        // file to the tree.
        if (name != u"pipe.php"_s && name != u"broken.php"_s)
            SetModified(FRoot + u'/' + name, old);
    }
    // One millisecond after the cut is found, the cut itself is not. The cut has a fraction of 250
    // ms, so a comparison in whole seconds would fail here.
    SetModified(FRoot + u"/style.css"_s, cut.addMSecs(1));
    SetModified(FRoot + u"/README"_s, cut);
    SetModified(FRoot + u"/index.php"_s, cut.addSecs(-1));

    std::atomic<bool> abort = false;
    QStringList result;
    int skipped = -1;
    FindFiles(FRoot, QString(), false, abort, result, false, skipped, cut);
    EXPECT_EQ(result, Rooted({u"style.css"_s}));
    // Files that are too old are not counted as skipped, unlike files that miss the mask.
    EXPECT_EQ(skipped, 0);
}

TEST(FindFiles, CallbackAbortKeepsWhatWasFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 350; ++i)
        WriteFile(dir.path() + u"/f"_s + QString::number(i) + u".txt"_s);

    std::atomic<bool> abort = false;
    int calls = 0;
    QStringList result;
    int skipped = 0;
    FindFiles(dir.path(), u"*.txt"_s, true, abort, result, false, skipped, QDateTime(),
              [&](std::atomic<bool>& flag) {
                  ++calls;
                  flag = true;
              });
    EXPECT_TRUE(abort);
    EXPECT_EQ(calls, 1);
    // The callback comes at about every hundredth entry, and the first call raises the flag. The
    // range leaves room for one entry either way around the call.
    EXPECT_GE(result.size(), 99);
    EXPECT_LE(result.size(), 101);
    for (const QString& path : std::as_const(result))
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // Set before the search starts: nothing is looked at, and the old result is replaced.
    result = QStringList{u"stale"_s};
    // The flag is still true from the first search, which is what makes this one end before it
    // starts.
    FindFiles(dir.path(), u"*.txt"_s, true, abort, result, false, skipped);
    EXPECT_TRUE(result.isEmpty());
}

TEST(FindFiles, WorkerThreadStopsPromptlyOnAbortFromOwner) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 50; ++j)
            WriteFile(dir.path() + u"/d%1/f%2.php"_s.arg(i).arg(j));
    }

    // An undisturbed run on a worker finds everything.
    {
        std::atomic<bool> abort = false;
        QStringList result;
        int skipped = 0;
        std::thread worker(
            [&] { FindFiles(dir.path(), u"*.php"_s, true, abort, result, false, skipped); });
        worker.join();
        EXPECT_EQ(result.size(), 1000);
    }

    // The owner sets the flag while the worker is mid-scan; the worker stops on its own.
    std::atomic<bool> abort = false;
    std::promise<std::thread::id> reached;
    std::atomic<bool> released = false;
    QStringList result;
    int skipped = 0;
    // Counts callbacks entered with the flag already up. The search has to notice the flag by
    // itself after the held callback returns, so this must stay 0.
    std::atomic<int> callsAfterAbort = 0;
    std::thread worker([&] {
        FindFiles(dir.path(), u"*.php"_s, true, abort, result, false, skipped, QDateTime(),
                  [&](std::atomic<bool>& flag) {
                      if (flag)
                          ++callsAfterAbort;
                      // The exchange lets only the first callback signal and wait; a second
                      // set_value on the same promise would throw.
                      if (!released.exchange(true)) {
                          reached.set_value(std::this_thread::get_id());
                          // Hold the worker here until the owner has raised the flag.
                          while (!flag)
                              std::this_thread::yield();
                      }
                  });
    });
    std::future<std::thread::id> inCallback = reached.get_future();
    ASSERT_EQ(inCallback.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(inCallback.get(), std::this_thread::get_id());
    // The worker is spinning in its callback at this point, so the flag goes up mid-scan whatever
    // the timing of the threads. Once released, it must stop short of the 1000 files.
    abort = true;
    worker.join();
    EXPECT_LT(result.size(), 1000);
    EXPECT_EQ(callsAfterAbort, 0);
}

TEST(FindFiles, ConcurrentSearchesDoNotDisturbEachOther) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 250; ++i)
        WriteFile(dir.path() + u"/f"_s + QString::number(i) + u".js"_s);

    // Each search counts its own entries: every one sees its callback at the same points.
    std::atomic<bool> abortA = false, abortB = false;
    QStringList resultA, resultB;
    int skippedA = 0, skippedB = 0, callsA = 0, callsB = 0;
    std::thread a([&] {
        for (int n = 0; n < 20; ++n)
            FindFiles(dir.path(), u"*.js"_s, false, abortA, resultA, false, skippedA, QDateTime(),
                      [&](std::atomic<bool>&) { ++callsA; });
    });
    std::thread b([&] {
        for (int n = 0; n < 20; ++n)
            FindFiles(dir.path(), u"*.js"_s, false, abortB, resultB, false, skippedB, QDateTime(),
                      [&](std::atomic<bool>&) { ++callsB; });
    });
    a.join();
    b.join();
    // The list holds 250 paths and not 20 times as many, because each search replaces the result
    // of the one before.
    EXPECT_EQ(resultA.size(), 250);
    EXPECT_EQ(resultA, resultB);
    // 250 entries give two callbacks per search, at about 100 and 200. A counter shared between
    // the threads or carried over to the next search would shift these points and change the
    // total.
    EXPECT_EQ(callsA, 20 * 2);
    EXPECT_EQ(callsB, 20 * 2);
}

TEST(FindFiles, MissingOrEmptyFolder) {
    std::atomic<bool> abort = false;
    QStringList result = {u"stale"_s};
    int skipped = 7;
    // An empty folder name finds nothing, rather than standing for the current folder, and still
    // resets both outputs.
    FindFiles(QString(), u"*"_s, true, abort, result, false, skipped);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(skipped, 0);

    result = QStringList{u"stale"_s};
    FindFiles(u"/nonexistent/corvel/folder"_s, u"*"_s, true, abort, result, false, skipped);
    EXPECT_TRUE(result.isEmpty());
}

// Names with letters beyond ASCII beside ASCII ones that fold like them (the Kelvin sign folds
// to "k", "ß" to itself): the order is Qt's case-ignoring comparison of the whole paths, then
// the case-keeping one. The binary masks skip "*.gif" in any letter case and nothing that only
// begins like one.
TEST(FindFilesOrder, CaselessOrderAndBinaryMasksBeyondAscii) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList kept = {u"kelvin.txt"_s,
                              u"\u212Aelvin.txt"_s,
                              u"Kelvin.txt"_s,
                              u"\u00E9t\u00E9.php"_s,
                              u"\u00C9t\u00E9.php"_s,
                              u"ete.php"_s,
                              u"Stra\u00DFe.css"_s,
                              u"STRASSE.css"_s,
                              u"strasse.css"_s,
                              u"a/\u00C4b.js"_s,
                              u"a/ab.js"_s,
                              u"A-b/x.js"_s,
                              u"a.gifx"_s,
                              u"gif"_s};
    for (const QString& name : kept + QStringList{u"Photo.GIF"_s, u"x.gif"_s}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    QStringList expected;
    for (const QString& name : kept)
        expected << dir.path() + u'/' + name;
    // The second comparison settles names that fold alike: "Kelvin.txt", "kelvin.txt", then the
    // one with the Kelvin sign, by code unit. Whole paths are compared, so "A-b/x.js" and "a.gifx"
    // come before "a/ab.js" ('-', '.', '/' in that order), which a folder-by-folder order need not
    // give.
    std::sort(expected.begin(), expected.end(), [](const QString& A, const QString& B) {
        const int order = A.compare(B, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : A < B;
    });
    std::atomic<bool> abort = false;
    QStringList result;
    int skipped = 0;
    FindFiles(dir.path(), QString(), true, abort, result, true, skipped);
    EXPECT_EQ(result, expected);
    // Photo.GIF and x.gif; "a.gifx" and the bare name "gif" are kept.
    EXPECT_EQ(skipped, 2);
}
