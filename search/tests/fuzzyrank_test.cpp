#include "editor/model/tests/qstringprint.h"
#include "foundation/proclib.h"
#include "search/fuzzyrank.h"
#include "tests/support/corpus.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FuzzyRank, QueryParsing) {
    const struct {
        QString Query;
        int Kind;
        QString FileFilter, SymFilter, Data;
    } cases[] = {
        {"index.php", 0, "index.php", "", ""},
        {"index.php@render", 1, "index.php", "render", "render"},
        {"@render", 1, "", "render", "render"},
        {"#needle", 2, "", "needle", "needle"},
        {"main.js#fetch", 2, "main.js", "fetch", "fetch"},
        {":120", 3, "", "", "120"},
        {"style.css:12", 3, "style.css", "", "12"},
        {"\\shop", 4, "", "", "shop"},
        {"a@b#c", 1, "a", "b#c", "b#c"},
    };
    for (const auto& c : cases) {
        TGotoData d;
        ParseGotoQuery(c.Query, d);
        EXPECT_EQ(d.Raw, c.Query);
        EXPECT_EQ(d.Kind, c.Kind) << c.Query.toStdString();
        EXPECT_EQ(d.FileFilter, c.FileFilter) << c.Query.toStdString();
        EXPECT_EQ(d.SymFilter, c.SymFilter) << c.Query.toStdString();
        EXPECT_EQ(d.Data, c.Data) << c.Query.toStdString();
    }
    // The symbol part stays from the last query that had one; the rest is emptied.
    TGotoData d;
    ParseGotoQuery(QStringLiteral("x@sym"), d);
    ParseGotoQuery(QString(), d);
    EXPECT_EQ(d.SymFilter, QStringLiteral("sym"));
    EXPECT_EQ(d.Kind, 0);
    EXPECT_TRUE(d.FileFilter.isEmpty());
}

TEST(FuzzyRank, Scores) {
    const struct {
        QString Query, Candidate;
        double Score;
    } cases[] = {
        {"abcdefghi", "abcdefghi", 729},
        {"abc", "abc.txt", 9 + 3.0 / 7 / 2 + 3 + 0.5},
        {"fb", "FooBar", 1 + 1.0 / 6 / 2 + 1 + 1.0 / 5 / 2},
        // "/" and "\" are one character.
        {"a/b.php", "a\\b.php", 343},
        // A lower-case letter before an upper-case one is a word start: +1.
        {"bar", "fooBar", 9 + 3.0 / 6 / 2 + 1 + 1.5},
        // No prefix found: nothing.
        {"zz", "abc", 0},
        // A blank ends the scoring unless the candidate holds it.
        {"ab c", "abxc", 4 + 2.0 / 4 / 2 + 3 + 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(double(FuzzyMatchScore(c.Query, c.Candidate)), c.Score, 1e-9)
            << c.Query.toStdString() << " / " << c.Candidate.toStdString();
    EXPECT_NEAR(double(FuzzyMatchScore("abc", "abc.txt")), 12.714, 0.001);
    EXPECT_NEAR(double(FuzzyMatchScore("fb", "FooBar")), 2.183, 0.001);
}

// The highlighting as it was first designed: every prefix split tried again and again.
QString NaiveHighlight(const QString& Q, const QString& C, bool Top, bool& Ok) {
    const QString q = Q.toLower();
    const QString c = C.toLower();
    for (qsizetype d = q.size(); d >= 1; --d) {
        const qsizetype at = c.indexOf(q.left(d));
        if (at < 0)
            continue;
        QString rest = C.mid(at + d);
        bool ok = true;
        if (d < q.size())
            rest = NaiveHighlight(Q.mid(d), C.mid(at + d), false, ok);
        if (ok) {
            Ok = true;
            return C.left(at).toHtmlEscaped() + "<b>" + C.mid(at, d).toHtmlEscaped() + "</b>" +
                   (d < q.size() ? rest : rest.toHtmlEscaped());
        }
    }
    Ok = false;
    return Top ? C.toHtmlEscaped() : QString();
}

TEST(FuzzyRank, Highlighting) {
    const struct {
        QString Query, Candidate, Html;
    } cases[] = {
        {"abc", "abc.txt", "<b>abc</b>.txt"},
        {"fb", "FooBar", "<b>F</b>oo<b>B</b>ar"},
        {"wpq", "wp-includes/class-wp-query.php", "<b>wp</b>-includes/class-wp-<b>q</b>uery.php"},
        // The longest prefix first, but a shorter one when the rest fails after it.
        {"abc", "a_bc_ab", "<b>a</b>_<b>bc</b>_ab"},
        {"a/b", "x\\a\\b", "x\\<b>a\\b</b>"},
        // Names and paths are escaped before the marks go in; a failure gives the text.
        {"a&b", "x<a&b>", "x&lt;<b>a&amp;b</b>&gt;"},
        {"zzz", "a<b>", "a&lt;b&gt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FuzzyHighlight(c.Query, c.Candidate), c.Html) << c.Query.toStdString();
    // The same result as the exhaustive design on seeded random texts of a small alphabet.
    QRandomGenerator random(39);
    const auto text = [&](int Max) {
        QString s;
        const int n = random.bounded(1, Max);
        for (int i = 0; i < n; ++i)
            s += QChar(u'a' + random.bounded(3));
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const QString q = text(7);
        const QString c = text(14);
        bool ok = false;
        ASSERT_EQ(FuzzyHighlight(q, c), NaiveHighlight(q, c, true, ok))
            << "seed 39, case " << i << ": " << q.toStdString() << " / " << c.toStdString();
    }
    // A query that can never finish, against a long path: bounded work.
    const QString longPath = QString(200, u'a');
    const QString query = QString(29, u'a') + u'b';
    EXPECT_EQ(FuzzyHighlight(query, longPath), longPath);
}

// Names give 100 more than paths; equal scores list the shorter path first; the fuzzy passes
// run only while fewer than 50 results are in.
TEST(FuzzyRank, FilePasses) {
    TFileRankList list;
    list.SetFiles({"index.php", "index.php", "inxdex.php", "main.js"},
                  {"a/b/index.php", "index.php", "x/inxdex.php", "x/index.php.d/main.js"});
    const TFileFilteringResults r = list.Rank(QStringLiteral("Index.php"));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].FPath, QStringLiteral("index.php")); // equal name and path: 729 + 100
    EXPECT_EQ(r[1].FPath, QStringLiteral("a/b/index.php"));
    EXPECT_EQ(r[2].FPath, QStringLiteral("x/inxdex.php"));
    EXPECT_EQ(r[3].FPath, QStringLiteral("x/index.php.d/main.js")); // by its path only
    EXPECT_LT(r[3].Score, 100);
    EXPECT_GT(r[2].Score, 100);
    for (const int exact : {49, 50}) {
        QStringList names;
        QStringList paths;
        for (int i = 0; i < exact; ++i) {
            names << QStringLiteral("a.php");
            paths << QStringLiteral("d%1/a.php").arg(i);
        }
        names << QStringLiteral("abc.php");
        paths << QStringLiteral("abc.php");
        list.SetFiles(names, paths);
        const TFileFilteringResults hits = list.Rank(QStringLiteral("a.php"));
        EXPECT_EQ(int(hits.size()), 50) << exact;
        const bool second = std::any_of(hits.begin(), hits.end(), [](const auto& H) {
            return H.FName == QLatin1String("abc.php");
        });
        EXPECT_EQ(second, exact == 49) << exact;
    }
}

// Names kept as their paths' ends and names that are not (another name, a different letter
// case, a path beyond ASCII or with "\\"): each query's matches, the kind of each and the
// results are the same whether every file is looked at or only the matches of a shorter query.
TEST(FuzzyRank, NamesBesideTheirPaths) {
    TFileRankList list;
    list.SetFiles({"Cart.php", "cart.php", "Other.php", "Cart.php", "Cart.php", "crt.php"},
                  {"app/Cart.php", "lib/CART.php", "x/cart.php", "\u00E9/Cart.php", "w\\Cart.php",
                   "cart/crt.php"});
    const struct {
        const char* Query;
        std::vector<int> Matches;
    } cases[] = {
        {"c", {0, 1, 2, 3, 4, 5}},        {"cart", {0, 1, 2, 3, 4, 5}},
        {"cart.php", {0, 1, 2, 3, 4, 5}}, {"other", {2}},
        {"/cart", {0, 1, 2, 3, 4}},       {"w/c", {4}},
    };
    for (const auto& c : cases) {
        const QString query = QString::fromLatin1(c.Query);
        TFileFilteringResults all;
        std::vector<int> matches;
        ASSERT_TRUE(list.RankAmong(query, nullptr, 50, all, matches));
        EXPECT_EQ(matches, c.Matches) << c.Query;
        const TFileFilteringResults ranked = list.Rank(query);
        ASSERT_EQ(all.size(), ranked.size()) << c.Query;
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].Index, ranked[i].Index) << c.Query << " " << i;
    }
}

TEST(FuzzyRank, SymbolsAndWords) {
    std::vector<TProjectSymbol> symbols = {
        {"render", "View->render", "a.php", true, 10, stClassMethod},
        {"render", "render", "b.php", true, 20, stFunction},
        {"Renderer", "Renderer", "c.php", true, 30, stClass},
        {"rend", ".rend", "s.css", true, 40, stCss},
    };
    TSymbolFilteringResults r = RankSymbols(QStringLiteral("render"), symbols, QString());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Symbol.DispName, QStringLiteral("render")); // function +7
    EXPECT_EQ(r[1].Symbol.DispName, QStringLiteral("View->render"));
    r = RankSymbols(QStringLiteral("render"), symbols, QStringLiteral("a.php"));
    EXPECT_EQ(r[0].Symbol.DispName, QStringLiteral("View->render")); // the chosen file +100
    const std::vector<TWordHit> hits =
        FindWordHits(QStringLiteral("x = a<b && my_needle-2;\nNeedle"), QStringLiteral("needle"),
                     QStringLiteral("f.php"));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Symbol.Position, 15);
    EXPECT_EQ(hits[0].Row, QStringLiteral("<font size=11>my_<b>needle</b>-2</font><br><font "
                                          "color=\"#999999\">x = a&lt;b &amp;&amp; my_<b>needle"
                                          "</b>-2;</font>"));
    EXPECT_EQ(hits[1].Symbol.Position, 25);
}

// fzf over the same list: every path we list is one fzf lists too, and a query equal to a
// unique file name puts that file first in both.
TEST(FuzzyRank, AgainstFzf) {
    const QString fzf = QStandardPaths::findExecutable(QStringLiteral("fzf"));
    const QString root = CorpusPath("wordpress");
    if (fzf.isEmpty() || !QFileInfo(root).isDir())
        GTEST_SKIP() << "fzf or wordpress is not installed";
    QStringList names;
    QStringList paths;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        paths << file.mid(root.size() + 1);
        names << QFileInfo(file).fileName();
    }
    TFileRankList list;
    list.SetFiles(names, paths);
    const QByteArray input = paths.join(u'\n').toUtf8();
    const auto fzfList = [&](const QString& Query) {
        QProcess p;
        p.start(fzf, {QStringLiteral("-i"), QStringLiteral("-f"), Query});
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    for (const QString& query : QStringList{"wpq", "class-wp", "adminjs", "formatting", "WPDB",
                                            "ajx.php", "wp-includes/blocks", "zzqx"}) {
        const QStringList listed = fzfList(query);
        const QSet<QString> theirs(listed.begin(), listed.end());
        const TFileFilteringResults ours = list.Rank(query, 100000);
        for (const TFileFilteringResult& r : ours)
            ASSERT_TRUE(theirs.contains(r.FPath))
                << query.toStdString() << ": " << r.FPath.toStdString();
    }
    // The unique names: long file names that only one path holds anywhere, chosen from what the
    // installed version lists (the first, the middle and the last of them in name order).
    const QString allPaths = paths.join(u'\n');
    QStringList candidates;
    for (const QString& name : names)
        if (name.size() >= 10 && allPaths.count(name) == 1)
            candidates << name;
    candidates.sort();
    ASSERT_FALSE(candidates.isEmpty());
    const QStringList uniques = {candidates.first(), candidates[candidates.size() / 2],
                                 candidates.last()};
    for (const QString& unique : uniques) {
        const TFileFilteringResults ours = list.Rank(unique);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours.front().FName, unique);
        const QStringList theirs = fzfList(unique);
        ASSERT_FALSE(theirs.isEmpty());
        EXPECT_EQ(QFileInfo(theirs.front()).fileName(), unique);
    }
}

} // namespace
