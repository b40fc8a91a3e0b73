// The incremental rebuild of the Code Explorer's tree: entries reused by parent and text, the
// order the loader gives, leftovers deleted, sorting, and what the view hears of it.
#include "navigation/explorertree.h"
#include "navigation/tests/navigationtesting.h"

#include "editor/model/tests/testseeds.h"
#include "language/tests/seededrandom.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// One entry of a wanted tree: its depth (0 for the top level), text and image.
struct TEntry {
    int Depth;
    QString Text;
    int Image;
};
using TSpec = std::vector<TEntry>;

// "a[2]" lines with four blanks per level into a spec.
TSpec Spec(const char* Text) {
    TSpec spec;
    for (const QString& line : QString::fromUtf8(Text).split(u'\n', Qt::SkipEmptyParts)) {
        int blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        QString text = line.mid(blanks);
        int image = 2;
        if (text.endsWith(u']')) {
            const qsizetype open = text.lastIndexOf(u'[');
            image = text.mid(open + 1, text.size() - open - 2).toInt();
            text = text.left(open).trimmed();
        }
        spec.push_back({blanks / 4, text, image});
    }
    return spec;
}

// Builds Spec through the builder in preorder, each entry under the last one a level up.
bool Build(TExplorerTreeBuilder& Builder, const TSpec& Spec, bool Sort = false, bool Php = false) {
    Builder.Begin();
    std::vector<TMirrorNode*> parents;
    for (const TEntry& e : Spec) {
        parents.resize(size_t(e.Depth));
        TMirrorNode* parent = parents.empty() ? nullptr : parents.back();
        parents.push_back(Builder.AddOrReuseNode(parent, e.Text, e.Image));
    }
    return Builder.Finish(Sort, Php);
}

// The same tree made from nothing.
QString Scratch(const TSpec& Spec, bool Sort = false, bool Php = false) {
    TMirrorTreeModel model;
    TExplorerTreeBuilder builder(model);
    Build(builder, Spec, Sort, Php);
    return DescribeMirror(model.Root());
}

// Every node of the tree, to tell reused nodes from new ones.
std::vector<const TMirrorNode*> Nodes(TMirrorTreeModel& Model) {
    std::vector<const TMirrorNode*> nodes;
    Model.Root()->ForEachDescendant([&](TMirrorNode* N) {
        nodes.push_back(N);
        return true;
    });
    return nodes;
}

} // namespace

// Reuse by parent and exact text, new entries where the text is new, the order the loader gave.
TEST(ExplorerTree, RebuildTable) {
    const struct {
        const char* Name;
        const char* Before;
        const char* After;
        int Reused, Added, Deleted;
    } cases[] = {
        {"unchanged", "A\n    a1\n    a2\nB\n", "A\n    a1\n    a2\nB\n", 4, 0, 0},
        {"renamed entry", "A\n    f\n    g\n    h\n", "A\n    f\n    x\n    h\n", 3, 1, 1},
        {"moved to the front", "A\nB\nC\n", "C\nA\nB\n", 3, 0, 0},
        {"swapped", "A\nB\n", "B\nA\n", 2, 0, 0},
        {"new in the middle", "A\nB\n", "A\nN\nB\n", 2, 1, 0},
        {"letter case differs", "A\n    f\n", "A\n    F\n", 1, 1, 1},
        {"same text elsewhere", "A\n    x\nB\n", "A\nB\n    x\n", 2, 1, 1},
        {"namesakes keep their order", "A\n    x[2]\n    x[3]\n", "A\n    x[3]\n    x[2]\n", 3, 0,
         0},
        {"leftover parent with children", "A\n    a1\n        a2\nB\n", "B\n", 1, 0, 1},
        {"all new", "A\n", "B\n    b\n", 0, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMirrorTreeModel model;
        TExplorerTreeBuilder builder(model);
        Build(builder, Spec(c.Before));
        Build(builder, Spec(c.After));
        EXPECT_EQ(DescribeMirror(model.Root()), Scratch(Spec(c.After)));
        EXPECT_EQ(builder.Reused(), c.Reused);
        EXPECT_EQ(builder.Added(), c.Added);
        EXPECT_EQ(builder.Deleted(), c.Deleted);
    }
}

// A rebuild that finds the tree as it was changes nothing the view could see: no signal, no
// update lock; entries keep their identity, and the view keeps a collapsed branch collapsed.
TEST(ExplorerTree, UnchangedRebuildIsSilent) {
    TMirrorTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    TExplorerTreeBuilder builder(model);
    int locks = 0;
    builder.OnFirstChange = [&locks] { ++locks; };
    const TSpec spec = Spec("Classes[0]\n    Shop[4]\n        add[5]\n        total[10]\n"
                            "Functions[0]\n    helper[5]\n");
    EXPECT_TRUE(Build(builder, spec));
    EXPECT_EQ(locks, 1);
    view.expandAll();
    const QModelIndex shop = model.IndexOf(model.Root()->Child(0)->Child(0));
    view.collapse(shop);
    const auto before = Nodes(model);
    SignalCounter notices(model);
    EXPECT_FALSE(Build(builder, spec));
    EXPECT_EQ(notices.Count(), 0);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(Nodes(model), before);
    EXPECT_FALSE(view.isExpanded(shop));
    EXPECT_TRUE(view.isExpanded(model.IndexOf(model.Root()->Child(1))));

    // A new image reaches the view as one data change, nothing else.
    TSpec changed = spec;
    changed[3].Image = 5;
    EXPECT_TRUE(Build(builder, changed));
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_EQ(Nodes(model), before);
}

// Sorting with the explorer's order keeps every rebuild of a sorted tree silent too.
TEST(ExplorerTree, SortedRebuildIsSilent) {
    TMirrorTreeModel model;
    TExplorerTreeBuilder builder(model);
    const TSpec spec = Spec("Classes[0]\n    Shop[4]\n        zed[5]\n        beta[10]\n"
                            "        $b[7]\n        alpha[5]\n        $a[11]\n");
    Build(builder, spec, true, true);
    EXPECT_EQ(DescribeMirror(model.Root()),
              QStringLiteral("Classes [0]\n    Shop [4]\n        alpha [5]\n        beta [10]\n"
                             "        zed [5]\n        $a [11]\n        $b [7]\n"));
    SignalCounter notices(model);
    EXPECT_FALSE(Build(builder, spec, true, true));
    EXPECT_EQ(notices.Count(), 0);
}

// The order of the sort: PHP's private and protected members with the public ones, variables
// last; occurrence lists and groups keep their order.
TEST(ExplorerTree, SortOrder) {
    const struct {
        const char* Tree;
        bool Php;
        const char* Sorted;
    } cases[] = {
        {"b[5]\na[10]\nc[5]\n", true, "a [10]\nb [5]\nc [5]\n"},
        {"$v[6]\n$p[7]\nK[8]\nf[5]\n", true, "f [5]\n$p [7]\nK [8]\n$v [6]\n"},
        {"$v[6]\n$p[7]\nK[8]\nf[5]\n", false, "f [5]\n$v [6]\n$p [7]\nK [8]\n"},
        {"$x[6]\n    $x (2)[6]\n    $x (1)[6]\n", true, "$x [6]\n    $x (2) [6]\n    $x (1) [6]\n"},
        {"Zeta[0]\nAlpha[0]\n", false, "Zeta [0]\nAlpha [0]\n"},
        {"B[2]\n    b2[2]\n    b1[2]\n", false, "B [2]\n    b2 [2]\n    b1 [2]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tree);
        EXPECT_EQ(Scratch(Spec(c.Tree), true, c.Php), QString::fromUtf8(c.Sorted));
    }
}

// Entries asked for under one parent, then under another, then under the first again (PHP's
// classes and variables as they alternate in a file): each still follows the one asked for
// before it under the same parent, wherever the tree had it. Here "$b" stood before "$a".
TEST(ExplorerTree, AlternatingParentsKeepTheOrder) {
    TMirrorTreeModel model;
    TExplorerTreeBuilder builder(model);
    Build(builder, Spec("Classes[0]\n    C[4]\n    D[4]\nVariables[0]\n    $b[6]\n    $a[6]\n"));
    builder.Begin();
    TMirrorNode* classes = builder.AddOrReuseNode(nullptr, QStringLiteral("Classes"), 0);
    TMirrorNode* variables = builder.AddOrReuseNode(nullptr, QStringLiteral("Variables"), 0);
    builder.AddOrReuseNode(classes, QStringLiteral("C"), 4);
    builder.AddOrReuseNode(variables, QStringLiteral("$a"), 6);
    builder.AddOrReuseNode(classes, QStringLiteral("D"), 4);
    builder.AddOrReuseNode(variables, QStringLiteral("$b"), 6);
    builder.Finish(false, false);
    EXPECT_EQ(DescribeMirror(model.Root()),
              QStringLiteral("Classes [0]\n    C [4]\n    D [4]\nVariables [0]\n    $a [6]\n"
                             "    $b [6]\n"));
    EXPECT_EQ(builder.Reused(), 6);
}

// Seeded random trees, each built over the one before: the result always equals the tree made
// from nothing, and the model stays consistent for the view (the model tester checks every
// signal).
TEST(ExplorerTree, RandomRebuildsEqualScratch) {
    const QStringList words = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                               QStringLiteral("d"), QStringLiteral("e")};
    for (unsigned seed : TestSeeds(40)) {
        SCOPED_TRACE(::testing::Message() << "CORVEL_SEED=" << seed);
        TSeededRandom random(seed);
        TMirrorTreeModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QTreeView view;
        view.setModel(&model);
        TExplorerTreeBuilder builder(model);
        for (int round = 0; round < 30; ++round) {
            TSpec spec;
            int depth = 0;
            const int n = random(25);
            for (int i = 0; i < n; ++i) {
                depth = i == 0 ? 0 : std::clamp(depth + random(3) - 1, 0, depth + 1);
                spec.push_back({depth, words[random(int(words.size()))], 2 + random(3)});
            }
            const bool sort = random(3) == 0;
            const bool php = random(2) == 0;
            Build(builder, spec, sort, php);
            view.expandAll();
            ASSERT_EQ(DescribeMirror(model.Root()), Scratch(spec, sort, php)) << "round " << round;
        }
    }
}

// The branch memory's keys tell namesakes apart by their count; a key whose path is gone names
// nothing.
TEST(ExplorerTree, BranchKeys) {
    TMirrorTreeModel model;
    TExplorerTreeBuilder builder(model);
    Build(builder, Spec("Classes[0]\n    Shop[4]\n        run[5]\n        run[5]\n"
                        "    Shop[4]\n        x[5]\n"));
    TMirrorNode* classes = model.Root()->Child(0);
    TMirrorNode* secondRun = classes->Child(0)->Child(1);
    TMirrorNode* secondShop = classes->Child(1);
    const QString key = BranchKey(QStringLiteral("PHP"), secondRun);
    EXPECT_EQ(key, QStringLiteral("PHP\1Classes\0010\1Shop\0010\1run\0011"));
    EXPECT_EQ(NodeOfBranchKey(model.Root(), QStringLiteral("PHP"), key), secondRun);
    EXPECT_EQ(NodeOfBranchKey(model.Root(), QStringLiteral("PHP"),
                              BranchKey(QStringLiteral("PHP"), secondShop)),
              secondShop);
    EXPECT_EQ(NodeOfBranchKey(model.Root(), QStringLiteral("PHP"),
                              QStringLiteral("PHP\1Classes\0010\1Shop\0012")),
              nullptr);
    EXPECT_EQ(NodeOfBranchKey(model.Root(), QStringLiteral("JS"), key), nullptr);
    EXPECT_EQ(NodeOfBranchKey(model.Root(), QStringLiteral("PHP"), QStringLiteral("PHP\1x")),
              nullptr);

    EXPECT_EQ(AbsoluteIndexOf(model.Root(), secondShop), 4);
    EXPECT_EQ(NodeAtAbsoluteIndex(model.Root(), 4, false), secondShop);
    EXPECT_EQ(NodeAtAbsoluteIndex(model.Root(), 99, false), nullptr);
    EXPECT_EQ(NodeAtAbsoluteIndex(model.Root(), 99, true), secondShop->Child(0));
}

namespace {

// The panels' filter box selects its whole text on the first click after the pointer came in,
// and leaves later clicks to place the caret.
TEST(TreeFilterEdit, FirstClickAfterEnteringSelectsAll) {
    QWidget parent;
    QLineEdit* edit = MakeTreeFilterEdit(&parent);
    edit->setText(QStringLiteral("needle"));
    edit->setCursorPosition(2);
    const auto press = [edit] {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &e);
        QApplication::processEvents();
    };
    press();
    EXPECT_FALSE(edit->hasSelectedText());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(edit, &enter);
    press();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("needle"));
    edit->deselect();
    press();
    EXPECT_FALSE(edit->hasSelectedText());
}

} // namespace
