// The incremental rebuild on real files: a large PHP file of Debian's wordpress, jquery.js
// (libjs-jquery) and bootstrap.css (libjs-bootstrap5), edited by seeded random edits. After
// every edit the tree rebuilt over the one before equals the tree made from nothing, and an edit
// that leaves the outline as it was sends the view no change at all. CORVEL_SEED replays a seed.
#include "navigation/explorerloaders.h"
#include "navigation/explorertree.h"
#include "navigation/tests/navigationtesting.h"

#include "editor/model/tests/testseeds.h"
#include "tests/support/corpus.h"

#include <QFile>
#include <QTreeView>

#include <gtest/gtest.h>

#include <random>

namespace {

struct TCorpus {
    const char* File; // under the corpus root (tests/support/corpus.h)
    const char* Package;
    int Lang;
    int DocType;
};

const TCorpus Corpora[] = {
    {"wordpress/wp-includes/class-wp-query.php", "wordpress", elPHP, 9},
    {"javascript/jquery/jquery.js", "javascript/jquery", elJavaScript, 4},
    {"javascript/bootstrap5/css/bootstrap.css", "javascript/bootstrap5", elCSS, 3},
};

QString Read(const char* File) {
    QFile f(CorpusPath(File));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Loads Text into the model through the builder, every option that adds entries on.
void Rebuild(TExplorerTreeBuilder& Builder, int Lang, int DocType, const QString& Text, bool Sort) {
    TExplorerItems items;
    switch (Lang) {
    case elPHP:
        PHPReloadItems(Text, DocType, true, true, items);
        Builder.Begin();
        LoadPHPTree(Builder, items);
        Builder.Finish(Sort, true);
        break;
    case elJavaScript:
        JSReloadItems(Text, DocType, QString(), items);
        Builder.Begin();
        LoadJSTree(Builder, items, true, true);
        Builder.Finish(Sort, false);
        break;
    case elCSS:
        CSSReloadItems(Text, DocType, true, true, items);
        Builder.Begin();
        LoadCSSTree(Builder, items, true, 0);
        Builder.Finish(Sort, false);
        break;
    }
}

QString Scratch(int Lang, int DocType, const QString& Text, bool Sort) {
    TMirrorTreeModel model;
    TExplorerTreeBuilder builder(model);
    Rebuild(builder, Lang, DocType, Text, Sort);
    return DescribeMirror(model.Root());
}

// One random edit of the text: characters typed or deleted anywhere, a declaration added, a
// line moved, or blanks added where they change nothing.
void Edit(QString& Text, int Lang, std::mt19937& Random) {
    const auto pick = [&Random](int Range) {
        return Range <= 0 ? 0 : int(Random() % unsigned(Range));
    };
    const int at = pick(int(Text.size()) + 1);
    switch (pick(6)) {
    case 0: {
        static const QString typed = QStringLiteral("ab$_ {};\n'\"(),.=-#:/*");
        Text.insert(at, typed[pick(int(typed.size()))]);
        break;
    }
    case 1:
        Text.remove(at, 1 + pick(20));
        break;
    case 2: {
        const int line = int(Text.lastIndexOf(u'\n', std::max(0, at - 1))) + 1;
        const QString name = QStringLiteral("zz%1").arg(pick(1000));
        Text.insert(line, Lang == elCSS ? u'.' + name + QStringLiteral(" { color: red; }\n")
                                        : QStringLiteral("function ") + name +
                                              QStringLiteral("() { var q = 1; }\n"));
        break;
    }
    case 3: {
        const int from = int(Text.lastIndexOf(u'\n', std::max(0, at - 1))) + 1;
        const qsizetype end = Text.indexOf(u'\n', from);
        if (end < 0)
            break;
        const QString line = Text.mid(from, end - from + 1);
        Text.remove(from, line.size());
        const int to = pick(int(Text.size()) + 1);
        Text.insert(int(Text.lastIndexOf(u'\n', std::max(0, to - 1))) + 1, line);
        break;
    }
    default: {
        // Blanks after a ";" or at a line's end: the outline stays.
        const qsizetype semicolon = Text.indexOf(u';', at);
        if (semicolon >= 0)
            Text.insert(int(semicolon) + 1, QStringLiteral("  "));
        break;
    }
    }
}

} // namespace

TEST(ExplorerRandom, EditsOnRealFiles) {
    for (const TCorpus& corpus : Corpora) {
        if (CorpusFileLeftOut(CorpusPath(corpus.File), corpus.Package))
            continue;
        const QString original = Read(corpus.File);
        ASSERT_FALSE(original.isEmpty()) << corpus.File << " (scripts/install-deps.sh installs it)";
        for (unsigned seed : TestSeeds(3)) {
            SCOPED_TRACE(::testing::Message() << corpus.File << " CORVEL_SEED=" << seed);
            std::mt19937 random(seed);
            const bool sort = seed % 3 == 0;
            TMirrorTreeModel model;
            QTreeView view;
            view.setModel(&model);
            TExplorerTreeBuilder builder(model);
            QString text = original;
            Rebuild(builder, corpus.Lang, corpus.DocType, text, sort);
            view.expandAll();
            QString before = DescribeMirror(model.Root());
            int silent = 0;
            for (int round = 0; round < 25; ++round) {
                Edit(text, corpus.Lang, random);
                SignalCounter notices(model);
                Rebuild(builder, corpus.Lang, corpus.DocType, text, sort);
                const QString after = DescribeMirror(model.Root());
                ASSERT_EQ(after, Scratch(corpus.Lang, corpus.DocType, text, sort))
                    << "round " << round;
                // Sorted, namesakes of different images may trade places: reuse goes by the text
                // in tree order, which sorting changed.
                if (after == before && !sort) {
                    ASSERT_EQ(notices.Count(), 0) << "round " << round;
                    ++silent;
                }
                before = after;
            }
            if (!sort) {
                EXPECT_GT(silent, 0);
            }
        }
    }
}
