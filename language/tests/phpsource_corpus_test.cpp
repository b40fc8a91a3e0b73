// The PHP parser on real code: cut short anywhere, on two threads at once, and in every way the
// program parses. What is checked holds for any PHP, so for whatever version of the corpus
// packages is installed.
#include "language/phpsource.h"
#include "language/tests/phpcorpus.h"
#include "language/tests/phpshapes.h"
#include "tests/support/corpus.h"

#include <QFile>
#include <QSet>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <thread>

namespace {

struct TParseOptions {
    bool AllVariables, Group, FindVarClass, IncludeLocals, InferTypes;
    const char* VarName;
    int ParamMode;
};

// The ways the program parses: outline (plain and grouped), code index, completion at the
// caret, the class of $this and of a variable.
const TParseOptions Modes[] = {
    {false, false, false, true, false, "", 3},  {true, true, false, true, false, "", 3},
    {true, false, true, false, false, "", 0},   {true, false, false, true, false, "", 2},
    {true, false, true, true, true, "this", 1}, {false, false, false, true, true, "x", 1},
};

TPhpItems ParseIn(const QString& Text, const TParseOptions& M, int Caret) {
    TPhpItems items;
    QString varClass;
    ParsePhpSource(Text, M.AllVariables, M.Group, M.FindVarClass, M.IncludeLocals, M.InferTypes,
                   Caret, QString::fromLatin1(M.VarName), varClass, M.ParamMode, items);
    return items;
}

bool SameItems(const TPhpItems& A, const TPhpItems& B) {
    if (A.size() != B.size())
        return false;
    for (size_t k = 0; k < A.size(); ++k) {
        const TPhpItem &a = A[k], &b = B[k];
        if (a.Name != b.Name || a.ItemType != b.ItemType || a.ItemScope != b.ItemScope ||
            a.isStatic != b.isStatic || a.Start != b.Start || a.Length != b.Length ||
            a.Contents != b.Contents || a.Description != b.Description ||
            a.ClassName != b.ClassName || a.ClassExtends != b.ClassExtends ||
            a.Returns != b.Returns || !SameItems(a.Occurrs, b.Occurrs))
            return false;
    }
    return true;
}

// Every item lies inside the text.
::testing::AssertionResult ItemsInside(const TPhpItems& Items, int Length) {
    for (const TPhpItem& it : Items) {
        if (it.Start < 1 || it.Start > Length || it.Length < 0 || it.Start + it.Length > Length + 1)
            return ::testing::AssertionFailure()
                   << it.Name.toStdString() << " at " << it.Start << " length " << it.Length
                   << " in a text of " << Length;
        if (auto r = ItemsInside(it.Occurrs, Length); !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

unsigned SeedOf(const char* Variable) {
    bool ok = false;
    const unsigned fixed = qEnvironmentVariable(Variable).toUInt(&ok);
    return ok ? fixed : std::random_device()();
}

} // namespace

TEST(PhpSourceCorpus, TruncatedFilesParseWithinBounds) {
    const QStringList files = PhpCorpusSample(20);
    if (files.isEmpty())
        GTEST_SKIP() << "the corpus packages are not installed";
    const unsigned seed = SeedOf("CORVEL_PHP_SEED");
    std::cout << "[ seed     ] CORVEL_PHP_SEED=" << seed << "\n";
    SCOPED_TRACE("CORVEL_PHP_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    QElapsedTimer slowest;
    qint64 worst = 0;
    int parses = 0;
    for (const QString& path : files) {
        const QString whole = ReadPhpFile(path);
        if (whole.isEmpty())
            continue;
        for (int round = 0; round < 24; ++round) {
            const int n = int(whole.size());
            QString text;
            const int cut = std::uniform_int_distribution<int>(0, n)(random);
            if (round % 3 == 2) {
                // A piece cut out of the middle: unbalanced braces, strings, comments.
                const int len = std::uniform_int_distribution<int>(1, 200)(random);
                text = whole.left(cut) + whole.mid(cut + len);
            } else {
                text = whole.left(cut);
            }
            const TParseOptions& mode = Modes[size_t(round) % std::size(Modes)];
            const int caret = std::uniform_int_distribution<int>(-1, int(text.size()) + 1)(random);
            slowest.start();
            const TPhpItems items = ParseIn(text, mode, caret);
            worst = std::max(worst, slowest.elapsed());
            ++parses;
            ASSERT_TRUE(ItemsInside(items, int(text.size())))
                << path.toStdString() << " cut at " << cut << ", round " << round;
        }
    }
    std::cout << "[ parses   ] " << parses << ", the slowest " << worst << " ms\n";
    EXPECT_LT(worst, 2000);
}

TEST(PhpSourceCorpus, TwoThreadsGetWhatOneGets) {
    const QStringList files = PhpCorpusSample(10);
    if (files.isEmpty())
        GTEST_SKIP() << "the corpus packages are not installed";
    std::vector<QString> texts;
    for (const QString& path : files)
        texts.push_back(ReadPhpFile(path));
    auto parseAll = [&texts](std::vector<TPhpItems>& Out) {
        for (const QString& text : texts)
            for (const TParseOptions& mode : Modes)
                Out.push_back(ParseIn(text, mode, int(text.size()) / 2));
    };
    std::vector<TPhpItems> alone, first, second;
    parseAll(alone);
    std::thread a([&] { parseAll(first); });
    std::thread b([&] { parseAll(second); });
    a.join();
    b.join();
    ASSERT_EQ(first.size(), alone.size());
    ASSERT_EQ(second.size(), alone.size());
    for (size_t k = 0; k < alone.size(); ++k) {
        EXPECT_TRUE(SameItems(first[k], alone[k]))
            << files[int(k / std::size(Modes))].toStdString();
        EXPECT_TRUE(SameItems(second[k], alone[k]))
            << files[int(k / std::size(Modes))].toStdString();
    }
}

namespace {

// A declaration as one line of all its fields: every item but variables, closures and (with
// Imports false) `use` imports. With Inferred false a property leaves out what only inference
// fills in: its assigned expression and its type.
QSet<QString> Declarations(const TPhpItems& Items, bool Imports, bool Inferred) {
    QSet<QString> lines;
    for (const TPhpItem& it : Items) {
        if (it.ItemType == pitVariable || (it.ItemType == pitFunction && it.Name.isEmpty()) ||
            (it.ItemType == pitNamespaceOrClassAlias && !Imports))
            continue;
        const bool property = it.ItemType == pitProperty;
        lines << QStringList{QString::number(it.ItemType),
                             it.Name,
                             QString::number(it.ItemScope),
                             QString::number(int(it.isStatic)),
                             QString::number(it.Start),
                             QString::number(it.Length),
                             property && !Inferred ? QString() : it.Contents,
                             it.Description,
                             it.ClassName,
                             it.ClassExtends,
                             property && !Inferred ? QString() : it.Returns}
                     .join(u'\t');
    }
    return lines;
}

} // namespace

// Every way the program parses (tests/phpshapes.h) lists the outline's declarations: classes,
// functions and methods, constants, properties, includes, and the imports wherever locals are
// read, each with all its fields the same; a mode adds only variables and, where it infers
// types, the assigned expressions and types of properties. The outline itself agrees with PHP's
// tokenizer (phpsource_oracle_test.cpp), so each mode does too.
TEST(PhpSourceCorpus, EveryModeListsTheOutlinesDeclarations) {
    QStringList files = PhpCorpusFiles(QStringLiteral(CORVEL_TEST_DATA "/reflection_package")) +
                        PhpCorpusSample(20);
    for (const char* big : {"wordpress/wp-includes/functions.php", "php/tcpdf/tcpdf.php"})
        if (QFile::exists(CorpusPath(big)) && !files.contains(CorpusPath(big)))
            files << CorpusPath(big);
    const std::vector<TPhpParseMode>& modes = PhpParseModes();
    ASSERT_EQ(QLatin1String(modes[0].Name), QLatin1String("outline"));
    int declarations = 0;
    QStringList faults;
    for (const QString& path : files) {
        const QString text = ReadPhpFile(path);
        const int caret = int(text.size()) / 2;
        const TPhpItems outline = ParsePhpIn(text, modes[0], caret);
        declarations += int(Declarations(outline, true, false).size());
        for (const TPhpParseMode& mode : modes) {
            const bool imports = mode.IncludeLocals;
            const QSet<QString> expected = Declarations(outline, imports, false);
            const TPhpItems items = ParsePhpIn(text, mode, caret);
            QSet<QString> got = Declarations(items, imports, false);
            for (const QString& line : expected - got)
                faults << QStringLiteral("%1, %2: lacks %3").arg(path, mode.Name, line);
            for (const QString& line : got - expected)
                faults << QStringLiteral("%1, %2: adds %3").arg(path, mode.Name, line);
            // The same parse again gives the same, inferred fields too.
            EXPECT_EQ(Declarations(ParsePhpIn(text, mode, caret), imports, true),
                      Declarations(items, imports, true))
                << path.toStdString() << ", " << mode.Name;
        }
    }
    std::cout << "[ modes    ] " << files.size() << " files, " << declarations
              << " declarations in " << modes.size() << " modes, " << faults.size()
              << " differences\n";
    EXPECT_GT(declarations, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 40).join(u'\n').toStdString();
}
