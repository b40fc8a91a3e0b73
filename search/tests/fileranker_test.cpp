#include "foundation/stringprocs.h"
#include "search/fileranker.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// 20,000 files with what makes ranking hard to get the same: a name in more than a hundred
// folders (the equal-name pass stops), names that one letter matches by the ten thousand (the
// fuzzy passes stop), equal scores of equal path lengths (the order of ties), letter case and
// blanks in names.
void HardList(QStringList& Names, QStringList& Paths) {
    static const char* const folders[] = {"src", "lib",   "app",   "Models",  "views",  "js",
                                          "css", "admin", "tests", "sub dir", "vendor", "Http"};
    static const char* const words[] = {"index", "user",  "order",  "cart", "Controller", "view",
                                        "map",   "query", "render", "a",    "b",          "helper"};
    static const char* const extensions[] = {".php", ".js", ".css", ".html", ""};
    QRandomGenerator random(77);
    const auto pick = [&random](const auto& Array) {
        return QString::fromLatin1(Array[random.bounded(int(std::size(Array)))]);
    };
    for (int i = 0; Paths.size() < 20000; ++i) {
        QString folder = pick(folders);
        for (int d = random.bounded(3); d > 0; --d)
            folder += u'/' + pick(folders);
        const QString name = i % 150 == 0 ? QStringLiteral("index.php")
                                          : pick(words) + pick(words) + pick(extensions);
        Names << name;
        Paths << QStringLiteral("p%1/").arg(i % 97) + folder + u'/' + name;
    }
}

// A ranker over a list with every batch it delivered.
class FileRankerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HardList(Names, Paths); }
    void SetUp() override {
        List.SetFiles(Names, Paths);
        Ranker.OnLoaded = [this](int Count) { Loaded = Count; };
        Ranker.OnRanked = [this](const TFileRankBatch& Batch) { Batches.push_back(Batch); };
    }
    void TearDown() override {
        Ranker.Stop();
        TFileRanker::CheckHook() = nullptr;
    }
    void Start() {
        Ranker.Start(Names, Paths);
        ASSERT_TRUE(WaitUntil([this] { return Loaded >= 0; }, 60000));
        ASSERT_EQ(Loaded, Names.size());
    }
    // Ranks Query and waits for its batch.
    const TFileRankBatch& Ranked(const QString& Query) {
        const size_t before = Batches.size();
        Ranker.Rank(Query);
        EXPECT_TRUE(WaitUntil([&] { return Batches.size() > before; }, 60000))
            << Query.toStdString();
        if (Batches.size() <= before)
            Batches.push_back({});
        return Batches.back();
    }
    // The batch holds the first rows of the synchronous ranking, in its order.
    void ExpectSynchronous(const TFileRankBatch& Batch, const QString& Query) {
        SCOPED_TRACE(Query.toStdString());
        EXPECT_EQ(Batch.FileFilter, Query);
        const TFileFilteringResults want = List.Rank(Query);
        const size_t rows = std::min<size_t>(want.size(), TFileRanker::BatchRows);
        ASSERT_EQ(Batch.Results.size(), rows);
        ASSERT_EQ(Batch.Rows.size(), qsizetype(rows));
        for (size_t i = 0; i < rows; ++i) {
            EXPECT_EQ(Batch.Results[i].Index, want[i].Index) << "row " << i;
            EXPECT_EQ(Batch.Results[i].FPath, want[i].FPath) << "row " << i;
            EXPECT_EQ(Batch.Results[i].Score, want[i].Score) << "row " << i;
            EXPECT_EQ(Batch.Rows[qsizetype(i)], FileRowHtml(want[i], Query)) << "row " << i;
        }
    }
    // Files whose name or path the query matches, counted the plain way.
    static qsizetype Matching(const QString& Query) {
        qsizetype n = 0;
        for (qsizetype i = 0; i < Names.size(); ++i)
            n += FuzzyMatch(Query, Names[i]) || FuzzyMatch(Query, Paths[i]) ? 1 : 0;
        return n;
    }

    static QStringList Names;
    static QStringList Paths;
    TFileRankList List;
    TFileRanker Ranker;
    int Loaded = -1;
    std::vector<TFileRankBatch> Batches;
};
QStringList FileRankerTest::Names;
QStringList FileRankerTest::Paths;

// Queries typed a character at a time, taken back and typed anew: every batch is the
// synchronous ranking's first rows, whether the worker looked at every file or at the
// matches of a query before.
TEST_F(FileRankerTest, BatchesEqualTheSynchronousRanking) {
    Start();
    const char* const typed[] = {"index.php", "Index.PHP", "a",    "ab",        "src\\Mod",
                                 "sub dir/",  "us er",     "zzqq", "cart/view", "p1/lib",
                                 "ctrl",      "ctr",       "c",    "cArt",      "x.js"};
    for (const char* text : typed) {
        const QString query = QString::fromLatin1(text);
        for (qsizetype n = 1; n <= query.size(); ++n)
            ExpectSynchronous(Ranked(query.left(n)), query.left(n));
    }
    // And a query typed before the list is ready waits for it.
    TFileRanker early;
    std::vector<TFileRankBatch> batches;
    early.OnRanked = [&](const TFileRankBatch& Batch) { batches.push_back(Batch); };
    early.Start(Names, Paths);
    early.Rank(QStringLiteral("render"));
    ASSERT_TRUE(WaitUntil([&] { return !batches.empty(); }, 60000));
    ExpectSynchronous(batches.front(), QStringLiteral("render"));
}

// Counted work: a query that adds characters looks only at the matches of the one before; one
// taken back looks at its own matches, kept from when it was typed; any other looks at every
// file.
TEST_F(FileRankerTest, NarrowingLooksOnlyAtTheMatchesBefore) {
    Start();
    struct TCase {
        const char* Query;
        const char* LooksAt; // the query whose matches are the candidates; null: every file
    };
    const TCase cases[] = {
        {"i", nullptr}, {"in", "i"}, {"ind", "in"},     {"in", "in"},
        {"inx", "in"},  {"i", "i"},  {"user", nullptr}, {"users", "user"},
        {"x", nullptr}, {"X", "x"},  {"x\\", "X"},      {"x/", "x\\"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Query);
        const TFileRankBatch& batch = Ranked(QString::fromLatin1(c.Query));
        EXPECT_EQ(batch.Matched, Matching(QString::fromLatin1(c.Query)));
        EXPECT_EQ(batch.Examined,
                  c.LooksAt ? Matching(QString::fromLatin1(c.LooksAt)) : Names.size());
    }
    EXPECT_EQ(Ranker.Finished(), int(std::size(cases)));
}

// A query asked for while the one before is being ranked: the one before is abandoned on the
// spot and only the new one's rows are delivered, equal to the synchronous ranking's. A batch
// already queued when a new query is asked for is dropped, and queries asked for one after
// another without the event loop running deliver only the last.
TEST_F(FileRankerTest, AReplacedQueryIsAbandonedAndNeverShown) {
    Start();
    std::atomic<int> checks{0};
    TFileRanker::CheckHook() = [this, &checks](const TFileRanker&) {
        // The third check is inside the first query's pass over the files.
        if (++checks == 3)
            Ranker.Rank(QStringLiteral("order"));
    };
    Ranker.Rank(QStringLiteral("a"));
    ASSERT_TRUE(WaitUntil([&] { return !Batches.empty(); }, 60000));
    TFileRanker::CheckHook() = nullptr;
    EXPECT_EQ(Ranker.Abandoned(), 1);
    EXPECT_EQ(Ranker.Finished(), 1);
    ASSERT_EQ(Batches.size(), 1u);
    ExpectSynchronous(Batches.front(), QStringLiteral("order"));

    // A batch finished and queued, but not yet delivered, when the next query is asked for.
    Batches.clear();
    Ranker.Rank(QStringLiteral("cart"));
    for (int i = 0; i < 60000 && Ranker.Finished() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Ranker.Finished(), 2);
    Ranker.Rank(QStringLiteral("view"));
    ASSERT_TRUE(WaitUntil([&] { return !Batches.empty(); }, 60000));
    ASSERT_EQ(Batches.size(), 1u);
    ExpectSynchronous(Batches.front(), QStringLiteral("view"));

    Batches.clear();
    for (const char* query : {"u", "us", "use", "user", "userc", "z", "zz", "render"})
        Ranker.Rank(QString::fromLatin1(query));
    ASSERT_TRUE(WaitUntil([&] { return !Batches.empty(); }, 60000));
    // Batches of the queries before were queued ahead of it: none got through.
    ASSERT_EQ(Batches.size(), 1u);
    ExpectSynchronous(Batches.front(), QStringLiteral("render"));
}

// Stopping while a ranking runs: the worker leaves the ranking, is joined, and nothing it
// ranked is delivered afterwards.
TEST_F(FileRankerTest, StoppingDuringARanking) {
    Start();
    std::atomic<bool> inside{false};
    std::atomic<bool> sawStop{false};
    TFileRanker::CheckHook() = [&](const TFileRanker& R) {
        inside = true;
        // Held inside the ranking until the stop is asked for (bounded, should it never be).
        for (int i = 0; i < 60000 && !R.StopRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = R.StopRequested();
    };
    Ranker.Rank(QStringLiteral("index"));
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }, 60000));
    Ranker.Stop();
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(Ranker.Finished(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Batches.empty());
}

} // namespace
