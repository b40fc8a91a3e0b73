// The AI tools' content search against GNU grep on a tree the tests make, its limits, texts,
// stop by tool-call id, containment and shut-down.
#include "assistant/aicontentsearch.h"
#include "assistant/aiglobsearch.h"
#include "assistant/aitoolpaths.h"
#include "assistant/tests/toolsearchfixture.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace aicontentsearchtest {

using toolsearchtest::TSearchAnswer;

void Put(const QString& File, const QByteArray& Bytes) {
    assistantfiles::PutFile(File, Bytes);
}

bool WaitFor(const std::function<bool()>& Done, int Ms = 30000) {
    return WaitUntil(Done, Ms);
}

// The ids of the process's threads. Threads of the runtime come and go on their own, so a test
// compares which threads are new rather than how many there are.
QSet<QString> ThreadIds() {
    // Linux lists a process's threads as folders under /proc/self/task, named by thread id, so the
    // tests that use this depend on that system.
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// The threads started since Before was taken and still running.
QSet<QString> NewThreads(const QSet<QString>& Before) {
    // Being a set difference, this ignores threads from Before that have since ended.
    return ThreadIds() - Before;
}

using TAnswer = TSearchAnswer;

// Adds to the shared fixture a tree for the comparison with grep, a blocking form of the
// asynchronous search, and helpers that read result texts back.
class ContentSearchTest : public toolsearchtest::TToolSearchFixture {
protected:
    // The fixture of the grep comparison: LF, CR LF, no final break, non-ASCII, hidden folder,
    // and enough files for the pool.
    void MakeTree() {
        Put(Root + "/src/a.php", "<?php\nfunction alpha() {\n    return 'Alpha beta';\n}\n");
        Put(Root + "/src/b.txt", "line one\r\nfoo bar alpha\r\nALPHA end alpha\r\n");
        Put(Root + "/src/c.php", "x = alpha_beta;\n$alpha = 12;\nalpha");
        Put(Root + "/lib/deep/d.php", "nothing here\n$alpha = 1; // caf\xC3\xA9\n");
        Put(Root + "/.hidden/e.php", "alpha hidden 7;\n");
        for (int i = 0; i < 30; ++i)
            Put(Root + QStringLiteral("/gen/f%1.php").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("first %1\nalpha%1 = %1;\nlast\n").arg(i).toUtf8());
    }
    TAnswer Search(const QString& Text, bool Regex, bool CaseSensitive,
                   const QStringList& Directories, int MaxResults = 100,
                   const QStringList& Files = {}, int MaxLine = 1000, int Timeout = 300,
                   const QString& Id = QString(), const QStringList& Patterns = {}) {
        TAnswer answer;
        // The answer arrives later through the callback, which writes into the local variable, so
        // the function must wait for it before returning. Patterns come before the maximum here
        // but last in this wrapper, which keeps them optional for the callers.
        SearchContentAsync(Text, Regex, CaseSensitive, toolsearchtest::AnswerInto(answer),
                           Directories, Patterns, MaxResults, Timeout, Files, MaxLine, Id);
        Await(answer);
        return answer;
    }
    // "file:line" of every result.
    static QSet<QString> Hits(const QString& Text) {
        // A set counts a line once however many matches it has, which is how grep reports it. A
        // result "File: /r/one.txt" with "Line: 2, Column: 3" becomes "/r/one.txt:2", the same
        // form GrepHits gives.
        QSet<QString> hits;
        static const QRegularExpression re(QStringLiteral("File: (.*)\r\nLine: (\\d+), Column"));
        for (auto it = re.globalMatch(Text); it.hasNext();) {
            const auto m = it.next();
            hits.insert(m.captured(1) + u':' + m.captured(2));
        }
        return hits;
    }
    static int Count(const QString& Text, const QString& What) { return int(Text.count(What)); }
};

// grep's "file:line" for each matching line.
QSet<QString> GrepHits(const QStringList& Arguments, const QString& Root) {
    QProcess p;
    // The folder is appended last, so Arguments must end with the search text. The exit code is
    // not looked at: grep reports "no match" through it, and that has to come back as an empty
    // set.
    p.start(QStringLiteral("grep"), Arguments + QStringList{Root});
    EXPECT_TRUE(p.waitForFinished(60000));
    QSet<QString> hits;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    // The lazy first group stops at the first number between colons, so "/r/a.php:3:x:9:" gives
    // "/r/a.php:3" and colons in the matched text do no harm. The empty piece after the last line
    // break does not match and drops out.
    static const QRegularExpression re(QStringLiteral("^(.*?):(\\d+):"));
    for (const QString& line : lines) {
        const auto m = re.match(line);
        if (m.hasMatch())
            hits.insert(m.captured(1) + u':' + m.captured(2));
    }
    return hits;
}

TEST_F(ContentSearchTest, MatchesEqualGrepForATableOfQueries) {
    if (QStandardPaths::findExecutable(QStringLiteral("grep")).isEmpty())
        GTEST_SKIP() << "grep is not installed";
    MakeTree();
    struct TCase {
        const char* Text;
        bool Regex;
        bool CaseSensitive;
        const char* GrepFlags;
        // Left null, this searches files of all names; the last query sets it.
        const char* Mask = nullptr; // file name patterns, grep's --include
    };
    // The grep flags must say the same as the two booleans: F for literal text, P for a Perl-style
    // expression, i when case is ignored. A mismatch would compare two different queries.
    const TCase cases[] = {
        {"alpha", false, true, "-rnF"},
        {"ALPHA", false, false, "-rniF"},
        {"Alpha beta", false, true, "-rnF"},
        {"caf\xC3\xA9", false, true, "-rnF"},
        {"nomatch-anywhere", false, true, "-rnF"},
        {"alpha\\d+ = \\d+;", true, true, "-rnP"},
        {"^\\$alpha", true, true, "-rnP"},
        {"alpha(_beta|\\()", true, true, "-rnP"},
        {"ALPHA\\s+END", true, false, "-rniP"},
        {"[0-9]{2};", true, true, "-rnP"},
        {"alpha", false, true, "-rnF", "*.php"},
    };
    // Counts the queries for which grep found something. Without it the test would also pass if
    // both sides came back empty throughout.
    int compared = 0;
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        const QStringList masks = c.Mask ? QStringList{QString::fromLatin1(c.Mask)} : QStringList();
        const TAnswer answer =
            Search(text, c.Regex, c.CaseSensitive, {Root}, 100, {}, 1000, 300, QString(), masks);
        QStringList grepArguments{QString::fromLatin1(c.GrepFlags)};
        for (const QString& mask : masks)
            grepArguments << QStringLiteral("--include=") + mask;
        // The "--" ends grep's options, so a search text is taken as the pattern whatever
        // character it begins with.
        const QSet<QString> grep = GrepHits(grepArguments + QStringList{"--", text}, Root);
        EXPECT_EQ(Hits(answer.Text), grep) << c.Text << "\n" << answer.Text.toStdString();
        EXPECT_TRUE(answer.Valid);
        compared += grep.isEmpty() ? 0 : 1;
        if (grep.isEmpty()) {
            EXPECT_TRUE(answer.Text.startsWith(
                QStringLiteral("# Content Search Results\r\nNo matches found for \"%1\"\r\n"
                               "Searched ")
                    .arg(text)))
                << answer.Text.toStdString();
        }
    }
    EXPECT_EQ(compared, 10); // grep found something for all but one query
}

TEST_F(ContentSearchTest, TheProjectsExclusionsApplyInsideItsRoot) {
    // Both files hold the same text, so the project's exclusion is what can keep the second out of
    // the results.
    Put(Root + "/src/a.php", "token\n");
    Put(Root + "/vendor/lib.php", "token\n");
    SelectProjectWithoutVendor();
    const TAnswer answer = Search(QStringLiteral("token"), false, true, {Root});
    EXPECT_EQ(Hits(answer.Text), QSet<QString>{Root + "/src/a.php:1"}) << answer.Text.toStdString();
}

TEST_F(ContentSearchTest, FilesAreReadInTheirEncodingAndBinaryOnesLeftOut) {
    const QString utf16 = QStringLiteral("first\r\nh\u00e9llo needle\r\n");
    QByteArray bytes("\xFF\xFE");
    // The two bytes FF FE mark little-endian UTF-16. The string's code units are then copied as
    // they lie in memory, two bytes each, which matches the mark on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    Put(Root + "/wide.txt", bytes);
    Put(Root + "/blob.dat", QByteArray("needle\0\x01\x02needle", 17));
    Put(Root + "/latin.txt", "caf\xE9 needle\n"); // not UTF-8: the legacy page
    const TAnswer answer = Search(QStringLiteral("needle"), false, true, {Root});
    EXPECT_EQ(Hits(answer.Text), (QSet<QString>{Root + "/wide.txt:2", Root + "/latin.txt:1"}))
        << answer.Text.toStdString();
    // The line breaks on both sides show that the decoded line is given without a carriage return
    // of its own; an extra one before the break would make this fail.
    EXPECT_TRUE(answer.Text.contains(QStringLiteral("\r\nh\u00e9llo needle\r\n")));
    EXPECT_TRUE(answer.Text.contains(QStringLiteral("\r\ncaf\u00e9 needle\r\n")));
}

TEST_F(ContentSearchTest, TheMaximumIsNeverExceededWithThePool) {
    // With three matching lines in each of 60 files there are 180 to find, more than the largest
    // maximum of 100, so every limit in the list is reached. A limit of 7 falls inside a file, as
    // it is no multiple of three.
    for (int i = 0; i < 60; ++i)
        Put(Root + QStringLiteral("/p/f%1.txt").arg(i), "hit\nhit hit\nhit\n");
    for (const int maximum : {1, 7, 20, 100}) {
        const TAnswer answer = Search(QStringLiteral("hit"), false, true, {Root}, maximum);
        // Exactly the maximum is expected, not just at most: threads finding results at the same
        // time must neither overshoot the limit nor give up early.
        EXPECT_EQ(Count(answer.Text, QStringLiteral("File: ")), maximum) << maximum;
        EXPECT_TRUE(answer.Text.contains(QStringLiteral(
            "Note: Search stopped after reaching the maximum result limit. Consider using a more "
            "specific search query.\r\n")));
    }
}

TEST_F(ContentSearchTest, ResultTextsExactly) {
    // The match starts after two spaces, so its column is 3, counted from 1 in the line as stored,
    // although the shown line is trimmed on both sides.
    Put(Root + "/one.txt", "first\n  needle here  \r\nlast");
    const TAnswer found = Search(QStringLiteral("needle"), false, true, {Root});
    EXPECT_EQ(found.Text, QStringLiteral("File: %1/one.txt\r\nLine: 2, Column: 3\r\n"
                                         "needle here\r\n\r\n")
                              .arg(Root));

    // One folder there and one missing: the existing one is searched, the other named.
    const TAnswer partly = Search(QStringLiteral("needle"), false, true, {Root, Root + "/nope"});
    // With at least one folder present the missing one is a note after the results. When no folder
    // is left, as in the next search, it takes the place of the results under the heading.
    EXPECT_TRUE(partly.Text.endsWith(
        QStringLiteral("\r\nDirectory not found (skipped): \"%1/nope\"\r\n").arg(Root)))
        << partly.Text.toStdString();

    const TAnswer missing = Search(QStringLiteral("needle"), false, true, {Root + "/nope"});
    EXPECT_EQ(missing.Text,
              QStringLiteral("# Content Search Results\r\nDirectory not found: \"%1/nope\"\r\n")
                  .arg(Root));
    // A missing folder still counts as a valid answer; of the searches in this test, just the
    // empty search text gives an invalid one.
    EXPECT_TRUE(missing.Valid);

    const TAnswer empty = Search(QString(), false, true, {Root});
    EXPECT_EQ(empty.Text, QStringLiteral("# Content Search Results\r\nEmpty search text "
                                         "provided. Please specify a search term.\r\n"));
    EXPECT_FALSE(empty.Valid);

    // A regular expression that does not compile finds nothing; it is no error.
    const TAnswer bad = Search(QStringLiteral("(unclosed"), true, true, {Root});
    // The text ends after the "No matches" line. The "Searched" line that a search without hits
    // adds, as checked in the comparison with grep, is absent here.
    EXPECT_EQ(bad.Text,
              QStringLiteral("# Content Search Results\r\nNo matches found for \"(unclosed\"\r\n"));
    EXPECT_TRUE(bad.Valid);

    // Files given: only they are searched; a missing one is counted.
    Put(Root + "/two.txt", "needle two\n");
    // The root folder is passed as well, and one.txt in it also contains the word. Its absence
    // from the answer shows that the file list replaces the folder search.
    const TAnswer files = Search(QStringLiteral("needle"), false, true, {Root}, 100,
                                 {Root + "/two.txt", Root + "/gone.txt"});
    EXPECT_EQ(files.Text, QStringLiteral("File: %1/two.txt\r\nLine: 1, Column: 1\r\n"
                                         "needle two\r\n\r\n\r\n1 file was not found.\r\n")
                              .arg(Root));
}

TEST_F(ContentSearchTest, LongLinesAreCutAroundTheMatch) {
    const QString a50(50, u'a');
    const QString b50(50, u'b');
    const QString line = a50 + QStringLiteral("NEEDLE") + b50; // 106 characters
    // The suffix is 27 characters long, so a maximum of 60 leaves 33 for the line's own text. The
    // dots are not counted in that and can add up to 6.
    const QString suffix = QStringLiteral(" [truncated from 106 chars]");
    struct TCase {
        QString Line;
        QString Search;
        int Max;
        bool Regex;
        QString Expected;
    };
    // For NEEDLE, 33 - 6 leaves 27, or 13 whole characters on each side. "NEE+D" matches just the
    // 4 letters NEED, so each side gets (33 - 4) / 2 = 14, and the 14 after it are "LE" and 12
    // b's. Room unused before a match at the start is not given to the other side. With no match,
    // or an expression that does not compile, the first 33 characters are shown.
    const TCase cases[] = {
        {line, QStringLiteral("NEEDLE"), 106, false, line},
        {line, QStringLiteral("NEEDLE"), 60, false,
         "..." + QString(13, u'a') + "NEEDLE" + QString(13, u'b') + "..." + suffix},
        {line, QStringLiteral("NEE+D"), 60, true,
         "..." + QString(14, u'a') + "NEEDLE" + QString(12, u'b') + "..." + suffix},
        {line, QStringLiteral("needle"), 60, false,
         "..." + QString(13, u'a') + "NEEDLE" + QString(13, u'b') + "..." + suffix},
        {line, QStringLiteral("zzz"), 60, false, QString(33, u'a') + suffix},
        {"NEEDLE" + QString(100, u'b'), QStringLiteral("NEEDLE"), 60, false,
         "NEEDLE" + QString(13, u'b') + "..." + suffix},
        {line, QStringLiteral("(bad"), 60, true, QString(33, u'a') + suffix},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TruncateLineAroundMatch(c.Line, c.Search, c.Max, c.Regex), c.Expected)
            << c.Search.toStdString() << " " << c.Max;

    // Through the tool: a 3,000-character line shown around its match.
    Put(Root + "/long.txt", (QString(1500, u'x') + "FINDME" + QString(1494, u'y')).toUtf8());
    const TAnswer answer = Search(QStringLiteral("FINDME"), false, true, {Root}, 100, {}, 100);
    // Split at the line breaks, piece 0 is the file, piece 1 the position and piece 2 the shown
    // line. If it were missing, value would give an empty string and the checks below would fail
    // without reading out of range.
    const QString shown = answer.Text.split(QStringLiteral("\r\n")).value(2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("...x"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("FINDME")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("y... [truncated from 3000 chars]")));
    // The suffix for 3000 has 28 characters, leaving 72 of 100, so 33 stand on each side of
    // FINDME. That is 33 + 6 + 33 + 28 = 100, plus two times three dots: the bound is met exactly.
    EXPECT_LE(shown.size(), 100 + 6);
}

TEST_F(ContentSearchTest, TimeOutGivesOnlyItsText) {
    for (int i = 0; i < 5; ++i)
        Put(Root + QStringLiteral("/t%1.txt").arg(i), "slow hit\n");
    // Each file waits until the search is told to stop: only the time limit can end it.
    OnToolSearchFileDone = [](const QString&, const std::atomic<bool>& Stop) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The last argument is the time limit, here one second.
    const TAnswer answer = Search(QStringLiteral("hit"), false, true, {Root}, 100, {}, 1000, 1);
    // The whole text is compared, so hits found before the limit must not appear. A stop by id,
    // tested next, does keep its partial results.
    EXPECT_EQ(answer.Text, QStringLiteral("# Content Search Results\r\nSearch timed out after 1 "
                                          "seconds. Please try a more specific search.\r\n"));
    EXPECT_FALSE(AnyToolSearchRunning());
}

TEST_F(ContentSearchTest, AStopByIdEndsPromptlyWithPartialResults) {
    for (int i = 0; i < 40; ++i)
        Put(Root + QStringLiteral("/s/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "stop here\n");
    // Several search threads may run the hook at once, so the counter has to be atomic.
    std::atomic<int> entered{0};
    OnToolSearchFileDone = [&entered](const QString&, const std::atomic<bool>& Stop) {
        ++entered;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    TAnswer answer;
    // The search is started directly, because the Search helper would wait for the answer and
    // leave no moment to stop it.
    SearchContentAsync(
        QStringLiteral("here"), false, true,
        [&answer](const QString& T, bool V) {
            answer.Done = true;
            answer.Text = T;
            answer.Valid = V;
        },
        {Root}, {}, 100, 300, {}, 1000, QStringLiteral("call-7"));
    // Waiting until a file has been dealt with makes sure the search is under way and has a hit to
    // show when the stop comes.
    ASSERT_TRUE(WaitFor([&] { return entered.load() > 0; }));
    EXPECT_TRUE(AnyToolSearchRunning());
    // An unknown id answers false and must leave the running search alone, which the stop with the
    // right id then proves by still finding it.
    EXPECT_FALSE(CancelContentSearch(QStringLiteral("call-unknown")));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(CancelContentSearch(QStringLiteral("call-7")));
    ASSERT_TRUE(WaitFor([&] { return answer.Done; }, 5000));
    EXPECT_LT(timer.elapsed(), 5000); // a generous bound: no speed is claimed here
    const int shown = Count(answer.Text, QStringLiteral("File: "));
    // Bounds are checked and not an exact number, since how many files were in hand at the stop
    // depends on the threads.
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, 40);
    EXPECT_TRUE(TakeSearchCancelled(QStringLiteral("call-7")));
    // Asking takes the mark away: the first call for an id tells of the stop, the second finds
    // nothing. A caller has to keep the answer if it needs it twice.
    EXPECT_FALSE(TakeSearchCancelled(QStringLiteral("call-7")));
    EXPECT_FALSE(AnyToolSearchRunning());
}

TEST_F(ContentSearchTest, PathsOutsideTheFolderAreRefused) {
    Put(Root + "/in.txt", "secret\n");
    QTemporaryDir outside;
    // The temporary folder may itself be reached through a link, so its canonical path is taken;
    // the refusals are compared with that path letter by letter.
    const QString away = QFileInfo(outside.path()).canonicalFilePath();
    Put(away + "/secret.txt", "secret\n");
    // The link lies inside the root but leads out of it, so a check of the path's text alone would
    // let it pass.
    ASSERT_TRUE(QFile::link(away, Root + "/out"));
    struct TCase {
        QStringList Directories;
        QStringList Files;
        QString Refused; // the path the refusal names
    };
    // The cases are the outside folder itself, the link to it, a climb with "..", then a file
    // outside and one behind the link. The climb works because both temporary folders share a
    // parent; its refusal names the resolved path, while those for the link name the path as
    // given.
    const TCase cases[] = {
        {{away}, {}, away},
        {{Root + "/out"}, {}, Root + "/out"},
        {{Root + "/../" + QFileInfo(away).fileName()}, {}, away},
        {{}, {away + "/secret.txt"}, away + "/secret.txt"},
        {{}, {Root + "/out/secret.txt"}, Root + "/out/secret.txt"},
    };
    for (const TCase& c : cases) {
        const TAnswer answer =
            Search(QStringLiteral("secret"), false, true, c.Directories, 100, c.Files);
        // The refusal is the whole answer, so nothing about the content or existence of the
        // outside file leaks into it.
        EXPECT_EQ(answer.Text, QStringLiteral("# Content Search Results\r\n") +
                                   ToolPathRefusal(c.Refused, QString()) + "\r\n")
            << answer.Text.toStdString();
        EXPECT_FALSE(answer.Text.contains(QStringLiteral("File: ")));
    }
    // Searching the project itself never follows the link out of it.
    const TAnswer inside = Search(QStringLiteral("secret"), false, true, {Root});
    EXPECT_EQ(Hits(inside.Text), QSet<QString>{Root + "/in.txt:1"});
}

TEST_F(ContentSearchTest, ShutDownStopsAndJoinsEveryRunningSearch) {
    for (int i = 0; i < 30; ++i)
        Put(Root + QStringLiteral("/w/f%1.txt").arg(i), "word\n");
    // A thread started and joined first: a runtime that keeps a helper thread of its own
    // (ThreadSanitizer's) has it before the count.
    std::thread([] {}).join();
    // The snapshot has to be taken after the helper thread above and before the first search, or
    // the new threads could not be told apart from older ones.
    const QSet<QString> before = ThreadIds();
    std::atomic<int> entered{0};
    OnToolSearchFileDone = [&entered](const QString&, const std::atomic<bool>& Stop) {
        ++entered;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    int calls = 0;
    // Two content searches and, below, a file name search run at once, so the shut-down has to
    // deal with both kinds. They are held by the same hook, and three entries are awaited before
    // going on.
    for (int i = 0; i < 2; ++i)
        SearchContentAsync(
            QStringLiteral("word"), false, true, [&calls](const QString&, bool) { ++calls; },
            {Root}, {}, 100, 300, {}, 1000, QStringLiteral("s%1").arg(i));
    GlobAsync(
        QStringLiteral("**/*.txt"), Root, {}, 100, false,
        [&calls](const QString&, bool) { ++calls; }, 30, QStringLiteral("g"));
    ASSERT_TRUE(WaitFor([&] { return entered.load() >= 3; }));
    EXPECT_FALSE(NewThreads(before).isEmpty());
    QElapsedTimer timer;
    timer.start();
    ShutdownToolSearches();
    // The bound is half the hook's own limit of 20 seconds, so it can be met only if the shut-down
    // set the stop flag and did not just wait for the hook to give up.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(AnyToolSearchRunning());
    // Checked right after the call returns, with no events run in between: the threads must have
    // been joined by then, not merely told to stop.
    EXPECT_TRUE(NewThreads(before).isEmpty()) << NewThreads(before).size();
    // What the threads queued before they ended finds nothing to answer.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(calls, 0);
}

} // namespace aicontentsearchtest
