// The AI tools' glob search: the pattern rules as a table, ignore patterns and the project's
// exclusions, the limit, letter case and the answers given at once.
#include "assistant/aicontentsearch.h"
#include "assistant/aiglobsearch.h"
#include "assistant/aitoolpaths.h"
#include "assistant/tests/toolsearchfixture.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace aiglobsearchtest {

// These tests check glob matching on two levels: MatchGlob alone against a table of paths and
// patterns, and whole GlobAsync searches over a small tree of files on disk. The fixture builds
// the tree under Root, and its Glob helper starts a search, waits for the answer and hands back
// the finished text and its Valid flag. The tests compare that text or count its indented lines,
// so the numbers they expect depend on the files SetUp writes. The last test calls GlobAsync
// without waiting, because there the timing of the answer is the point.
void PutGlobFile(const QString& File) {
    assistantfiles::PutFile(File, "x\n");
}

TEST(MatchGlob, PatternsAsATable) {
    struct TCase {
        const char* Path;
        const char* Pattern;
        bool CaseSensitive;
        bool Matches;
    };
    const TCase cases[] = {
        {"a.php", "*.php", false, true},
        {"src/x/a.php", "*.php", false, true},
        {"src/x/a.php", "**/*.php", false, true},
        {"a.php", "**/*.php", false, true},
        {"a.phpx", "*.php", false, false},
        {"src/a.php", "src/*.php", false, true},
        {"lib/src/a.php", "src/*.php", false, true},
        {"src/x/a.php", "src/*.php", false, false},
        {"src/x/a.php", "src/**", false, true},
        {"lib/src/x/y/a.txt", "src/**", false, true},
        {"a/x/b/c.php", "a/**/b/*.php", false, true},
        {"a/b/c.php", "a/**/b/*.php", false, true},
        {"a/b/x/c.php", "a/**/b/*.php", false, false},
        {"b/a/c.php", "a/**/b/*.php", false, false},
        {"A.PHP", "*.php", false, true},
        {"A.PHP", "*.php", true, false},
        {"src/A.php", "SRC/*.php", true, false},
        {"a1.php", "a?.php", false, true},
        {"a12.php", "a?.php", false, false},
        {"a5.php", "a[0-9].php", false, true},
        {"ab.php", "a[0-9].php", false, false},
        {"ab.php", "a[!0-9].php", false, true},
        {"a5.php", "a[!0-9].php", false, false},
        {"x.php/readme", "*.php", false, false},
        {"x.php/a.php", "*.php", false, true},
        {"/src/a.php", "src/*.php", false, true},
        {"src\\a.php", "/src/*.php", false, true},
        {"anything/at/all", "**", false, true},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed row
    // tells which one failed.
    for (const TCase& c : cases)
        EXPECT_EQ(
            MatchGlob(QString::fromUtf8(c.Path), QString::fromUtf8(c.Pattern), c.CaseSensitive),
            c.Matches)
            << c.Path << " " << c.Pattern << " " << c.CaseSensitive;
}

// Six files, five of them PHP: one has its suffix in capitals and two lie under vendor. The counts
// in the tests follow from this.
class GlobSearchTest : public toolsearchtest::TToolSearchFixture {
protected:
    // The base class goes first, because Root is used right after it.
    void SetUp() override {
        TToolSearchFixture::SetUp();
        for (const char* name : {"src/a.php", "src/b.PHP", "src/sub/c.php", "vendor/v.php",
                                 "vendor/deep/w.php", "README.md"})
            PutGlobFile(Root + u'/' + QString::fromUtf8(name));
    }
    using TGlobAnswer = toolsearchtest::TSearchAnswer;
    // Turns the asynchronous search into a plain call. The answer is a local that the callback
    // fills, so the wait has to come before the return.
    TGlobAnswer Glob(const QString& Pattern, const QString& Cwd, const QStringList& Ignore = {},
                     int Maximum = 100, bool CaseSensitive = false) {
        TGlobAnswer answer;
        GlobAsync(Pattern, Cwd, Ignore, Maximum, CaseSensitive, toolsearchtest::AnswerInto(answer),
                  30, QStringLiteral("glob-1"));
        Await(answer);
        return answer;
    }
    static int Listed(const QString& Text) {
        int n = 0;
        for (const QString& line : Text.split(QStringLiteral("\r\n")))
            n += line.startsWith(QLatin1String("  ")) ? 1 : 0;
        return n;
    }
};

// Files are grouped under their own folder, with paths in full. The processed count covers the
// whole tree, so it is 6 although three files match.
TEST_F(GlobSearchTest, ResultTextExactly) {
    const TGlobAnswer answer = Glob(QStringLiteral("src/**"), Root);
    EXPECT_EQ(answer.Text, QStringLiteral("# Glob Search Results\r\n\r\nPattern: src/**\r\n"
                                          "Working Directory: %1\r\n\r\n"
                                          "[dir] %1/src/\r\n  a.php\r\n  b.PHP\r\n\r\n"
                                          "[dir] %1/src/sub/\r\n  c.php\r\n\r\n"
                                          "Processed files: 6\r\n")
                               .arg(Root));
    EXPECT_TRUE(answer.Valid);
    EXPECT_FALSE(AnyToolSearchRunning());

    const TGlobAnswer none = Glob(QStringLiteral("*.js"), Root);
    EXPECT_EQ(none.Text, QStringLiteral("# Glob Search Results\r\nNo files found matching "
                                        "pattern \"*.js\"\r\nSearched 6 files.\r\n"));
    const TGlobAnswer empty = Glob(QString(), Root);
    EXPECT_EQ(empty.Text, QStringLiteral("# Glob Search Results\r\nEmpty pattern provided. "
                                         "Please specify a glob pattern.\r\n"));
    // An empty pattern makes the answer invalid, unlike the refused folders in AnswersGivenAtOnce,
    // which arrive with the flag true.
    EXPECT_FALSE(empty.Valid);
}

TEST_F(GlobSearchTest, IgnorePatternsAndProjectExclusionsCountAsExcluded) {
    // Five PHP files less the two under vendor leave 3 listed and 2 excluded.
    const TGlobAnswer ignored = Glob(QStringLiteral("**/*.php"), Root, {"vendor/**"});
    EXPECT_EQ(Listed(ignored.Text), 3) << ignored.Text.toStdString();
    EXPECT_FALSE(ignored.Text.contains(QStringLiteral("vendor")));
    EXPECT_TRUE(ignored.Text.endsWith(QStringLiteral("Excluded by filters: 2\r\n")));

    // The project's own filters leave out what find in files leaves out.
    SelectProjectWithoutVendor();
    // No ignore list is passed here, so the same 3 and 2 must come from the project.
    const TGlobAnswer project = Glob(QStringLiteral("*.php"), Root);
    EXPECT_EQ(Listed(project.Text), 3) << project.Text.toStdString();
    EXPECT_TRUE(project.Text.endsWith(QStringLiteral("Excluded by filters: 2\r\n")));
}

TEST_F(GlobSearchTest, TheLimitIsKeptAndNoted) {
    // The number is padded to three digits, giving f000.php to f119.php.
    for (int i = 0; i < 120; ++i)
        PutGlobFile(Root + QStringLiteral("/gen/f%1.php").arg(i, 3, 10, QLatin1Char('0')));
    const TGlobAnswer answer = Glob(QStringLiteral("gen/*.php"), Root, {}, 100);
    EXPECT_EQ(Listed(answer.Text), 100);
    EXPECT_TRUE(answer.Text.contains(QStringLiteral(
        "\r\n\r\nNote: Search stopped after reaching the maximum result limit.\r\n")));
    // With room for all 120 matches the note must be absent.
    const TGlobAnswer all = Glob(QStringLiteral("gen/*.php"), Root, {}, 500);
    EXPECT_EQ(Listed(all.Text), 120);
    EXPECT_FALSE(all.Text.contains(QStringLiteral("Note:")));
}

TEST_F(GlobSearchTest, LetterCase) {
    // With case respected just b.PHP matches; without it all five PHP files do.
    EXPECT_EQ(Listed(Glob(QStringLiteral("*.PHP"), Root, {}, 100, true).Text), 1);
    EXPECT_EQ(Listed(Glob(QStringLiteral("*.PHP"), Root, {}, 100, false).Text), 5);
}

TEST_F(GlobSearchTest, AnswersGivenAtOnce) {
    // Each of these answers before GlobAsync returns, with no thread started.
    struct TCase {
        QString Cwd;
        QString Expected;
    };
    QTemporaryDir outside;
    // The canonical path is used because the expected refusal contains it, and a temporary folder
    // may itself be reached through a link.
    const QString away = QFileInfo(outside.path()).canonicalFilePath();
    // A link inside the root that leads out of it: the refusal must come although the path looks
    // local, and it names the link, not its target.
    ASSERT_TRUE(QFile::link(away, Root + "/out"));
    const TCase cases[] = {
        {Root + "/missing", "# Glob Search Results\r\nDirectory not found: " + Root + "/missing"},
        {away, "# Glob Search Results\r\n" + ToolPathRefusal(away, QString())},
        {Root + "/out", "# Glob Search Results\r\n" + ToolPathRefusal(Root + "/out", QString())},
        {QStringLiteral("src"), QStringLiteral("# Glob Search Results\r\nNo project is open and "
                                               "no file is currently active. Open a project or "
                                               "file first.")},
    };
    for (const TCase& c : cases) {
        bool done = false;
        QString text;
        // The callback writes to locals of this loop by reference, which relies on the answer
        // arriving before the call returns.
        GlobAsync(
            QStringLiteral("*.php"), c.Cwd, {}, 100, false,
            [&](const QString& T, bool V) {
                done = true;
                text = T;
                EXPECT_TRUE(V);
            },
            30, QString());
        // Checked without Await, so an answer given later would fail here.
        EXPECT_TRUE(done) << c.Cwd.toStdString();
        EXPECT_EQ(text, c.Expected);
        EXPECT_FALSE(AnyToolSearchRunning());
    }
}

} // namespace aiglobsearchtest
