// The code index against PHP's own reflection on real packages: tests/php/php-reflection.php
// loads every file of a package through the package's autoloaders and lists the classes,
// interfaces, traits and enums each file declares, with the methods, properties (promoted
// constructor parameters included), constants and enum cases each declares itself, and the
// functions of the file. The scanner indexes the same folder as a project, as it indexes any
// project, and the index must list the same names with the same kinds, file by file.
//
// What the comparison leaves out on both sides: files PHP cannot load here (a missing optional
// package or extension, a class the autoloaders do not know, functions they do not include or
// whose condition did not hold), anonymous classes, closures, constants outside classes,
// variables, imports. Members a trait brings into a class are listed on the trait only, as the
// index keeps them.
//
// Agreement per package is the share of items both sides list among all items either lists;
// below 99.5 % for any package the test fails, showing the first differences of each package.
// CORVEL_REFLECTION_DIFFS=<file> writes every difference there, one a line.
#include "language/codeindexdb.h"
#include "language/codeindexscanner.h"
#include "language/phpsource.h"
#include "language/tests/codeindextesting.h"
#include "language/tests/phpcorpus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

struct TPackage {
    const char* Label;
    const char* Folder;     // under /usr/share/php
    const char* Autoloader; // null: every autoload.php and Autoload.php of the folder
};

// The Debian packages scripts/install-deps.sh installs and those they bring in.
constexpr TPackage Packages[] = {
    {"Laravel", "Illuminate", nullptr},
    {"Symfony", "Symfony", nullptr},
    {"Monolog", "Monolog", nullptr},
    {"Guzzle", "GuzzleHttp", nullptr},
    {"PHPUnit", "PHPUnit", nullptr},
    {"SebastianBergmann", "SebastianBergmann", nullptr},
    {"Twig", "Twig", nullptr},
    {"Doctrine", "Doctrine", nullptr},
    {"Carbon", "Carbon", nullptr},
    {"League", "League", nullptr},
    {"Ramsey", "Ramsey", nullptr},
    {"PhpParser", "PhpParser", nullptr},
    {"Swift", "Swift", nullptr},
    {"ProxyManager", "ProxyManager", nullptr},
    {"Laminas", "Laminas", nullptr},
    {"Egulias", "Egulias", nullptr},
    {"Nette", "Nette", nullptr},
    {"Psr", "Psr", nullptr},
    {"Dotenv", "Dotenv", nullptr},
    {"PharIo", "PharIo", nullptr},
    {"Smarty", "smarty4", "bootstrap.php"},
};

constexpr double RequiredAgreement = 99.5;
constexpr int ShownDifferences = 20;

// One declaration: its kind ("class", "method", ...) and name, and the line it is on (0: not
// known).
struct TDecl {
    QString Kind;
    QString Name;
    int Line = 0;
    QString Key() const { return Kind + u'\t' + Name; }
};
using TFileDecls = std::map<QString, std::vector<TDecl>>;

// The script's output: the declarations of each file it loaded; the number of files it could
// not load.
bool ReadReflection(const QString& Path, TFileDecls& Files, int& Unloadable) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::vector<TDecl>* current = nullptr;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).split(u'\t');
        if (parts.size() < 2)
            continue;
        if (parts[0] == L1("F")) {
            current = &Files[parts[1]];
        } else if (parts[0] == L1("X")) {
            current = nullptr;
            ++Unloadable;
        } else if (current && parts.size() >= 3) {
            current->push_back({parts[0], parts[1], parts[2].toInt()});
        }
    }
    return true;
}

// The line of a 1-based position of a file's text.
int LineOf(const QString& Text, int Pos) {
    return int(Text.left(std::max(Pos - 1, 0)).count(u'\n')) + 1;
}

// The index's items in the script's terms.
TFileDecls IndexDecls(const TPhpItems& Items, const TFileDecls& Wanted) {
    TFileDecls files;
    std::map<QString, QString> texts;
    for (const TPhpItem& it : Items) {
        if (Wanted.find(it.FilePath) == Wanted.end())
            continue;
        // Anonymous classes: a nameless class, or a namespace with no name after it.
        const bool anonymousOwner = !it.ClassName.isEmpty() && it.ClassName.endsWith(u'\\');
        TDecl d;
        switch (it.ItemType) {
        case pitClass:
            if (it.Name.isEmpty() || it.Name.endsWith(u'\\'))
                continue;
            d.Name = it.Name;
            d.Kind = it.ItemScope == pscInterface  ? L1("interface")
                     : it.ItemScope == pscTrait    ? L1("trait")
                     : it.ItemScope == pscAbstract ? L1("abstract class")
                     : it.ItemScope == pscFinal    ? L1("final class")
                     : it.ItemScope == pscEnum     ? L1("enum")
                                                   : L1("class");
            break;
        case pitFunction:
            if (it.Name.isEmpty() || anonymousOwner)
                continue; // a closure
            d.Kind = it.ClassName.isEmpty() ? L1("function") : L1("method");
            d.Name = it.ClassName.isEmpty() ? it.Name : it.ClassName + L1("::") + it.Name;
            break;
        case pitProperty:
            if (anonymousOwner)
                continue;
            d.Kind = L1("property");
            d.Name = it.ClassName + L1("::") + it.Name;
            break;
        case pitConstant:
            if (it.ClassName.isEmpty() || anonymousOwner)
                continue; // constants outside classes are not compared
            d.Kind =
                !it.Returns.isEmpty() && it.Returns == it.ClassName ? L1("case") : L1("constant");
            d.Name = it.ClassName + L1("::") + it.Name;
            break;
        default:
            continue;
        }
        auto text = texts.find(it.FilePath);
        if (text == texts.end())
            text = texts.emplace(it.FilePath, ReadPhpFile(it.FilePath)).first;
        d.Line = LineOf(text->second, it.Start);
        files[it.FilePath].push_back(d);
    }
    return files;
}

// Where a declaration reflection gives no line for lies: the first line declaring it by a
// simple pattern, else the first line naming it.
int GuessLine(const QString& File, const TDecl& D) {
    const QString member = QRegularExpression::escape(D.Name.mid(D.Name.lastIndexOf(L1("::")) + 2));
    const QString strict =
        D.Kind == L1("property")
            ? L1("\\b(public|protected|private|var|static|readonly)\\b[^;(]*") + member + L1("\\b")
        : D.Kind == L1("case") ? L1("\\bcase\\s+") + member + L1("\\b")
                               : L1("\\b") + member + L1("\\s*=[^=>]");
    const QStringList lines = ReadPhpFile(File).split(u'\n');
    for (const QString& pattern : {strict, member}) {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (int i = 0; i < lines.size(); ++i)
            if (re.match(lines[i]).hasMatch())
                return i + 1;
    }
    return 0;
}

struct TPackageResult {
    QString Label;
    int Files = 0;
    int Unloadable = 0;
    int Matching = 0;
    int All = 0;
    QStringList Differences; // "file:line: missing|extra kind name"
    double Agreement() const { return All == 0 ? 100.0 : 100.0 * Matching / All; }
};

TPackageResult Compare(const QString& Label, const TFileDecls& Theirs, const TFileDecls& Ours) {
    TPackageResult r;
    r.Label = Label;
    r.Files = int(Theirs.size());
    for (const auto& [file, decls] : Theirs) {
        std::map<QString, TDecl> a, b;
        for (const TDecl& d : decls)
            a.emplace(d.Key(), d);
        if (auto o = Ours.find(file); o != Ours.end())
            for (const TDecl& d : o->second)
                b.emplace(d.Key(), d);
        for (const auto& [key, d] : a) {
            ++r.All;
            if (b.count(key)) {
                ++r.Matching;
                continue;
            }
            const int line = d.Line > 0 ? d.Line : GuessLine(file, d);
            r.Differences
                << QStringLiteral("%1:%2: missing %3 %4").arg(file).arg(line).arg(d.Kind, d.Name);
        }
        for (const auto& [key, d] : b) {
            if (a.count(key))
                continue;
            ++r.All;
            r.Differences
                << QStringLiteral("%1:%2: extra %3 %4").arg(file).arg(d.Line).arg(d.Kind, d.Name);
        }
    }
    return r;
}

// Indexes Folder as the project Label and loads it in PHP at the same time; Result gets the
// comparison.
void CheckPackage(TLibraryScannerThread& Scanner, const QString& Php, const QString& Label,
                  const QString& Folder, const QString& Autoloader, const QString& OutFolder,
                  TPackageResult& Result) {
    const QString out = OutFolder + u'/' + Label + L1(".txt");
    QProcess proc;
    QStringList args{L1("-d"),
                     L1("memory_limit=-1"),
                     L1(CORVEL_SOURCE_DIR "/language/tests/php/php-reflection.php"),
                     Folder,
                     out,
                     L1("2")};
    if (!Autoloader.isEmpty())
        args << Autoloader;
    proc.start(Php, args);
    ASSERT_TRUE(Scanner.StartScanning(Label, L1("*.php"), QStringList(), {Folder}, QStringList(),
                                      Folder, false));
    ASSERT_TRUE(Scanner.WaitUntilIdle(300000)) << qPrintable(Label);
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, Label);
    // The reader stops at 200,000 rows: a package that big would be cut short.
    ASSERT_LT(items.size(), 200000u) << qPrintable(Label);
    ASSERT_TRUE(proc.waitForFinished(300000)) << qPrintable(Label);
    ASSERT_EQ(proc.exitCode(), 0) << qPrintable(Label) << proc.readAllStandardError().data();
    TFileDecls theirs;
    int unloadable = 0;
    ASSERT_TRUE(ReadReflection(out, theirs, unloadable)) << qPrintable(Label);
    Result = Compare(Label, theirs, IndexDecls(items, theirs));
    Result.Unloadable = unloadable;
}

} // namespace

TEST(CodeIndexReflection, IndexListsWhatPhpDeclares) {
    const QString php = QStandardPaths::findExecutable(L1("php"));
    const QString root = L1("/usr/share/php/");
    std::vector<const TPackage*> present;
    for (const TPackage& p : Packages)
        if (QDir(root + L1(p.Folder)).exists())
            present.push_back(&p);
    if (php.isEmpty() || present.empty())
        GTEST_SKIP() << "php-cli or the PHP packages are not installed";
    TCodeIndexSandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TLibraryScannerThread scanner;

    std::vector<TPackageResult> results;
    QStringList allDifferences;
    for (const TPackage* p : present) {
        const QString folder = root + L1(p->Folder);
        TPackageResult r;
        CheckPackage(scanner, php, L1(p->Label), folder,
                     p->Autoloader ? folder + u'/' + L1(p->Autoloader) : QString(), tmp.path(), r);
        if (HasFatalFailure())
            return;
        allDifferences << r.Differences;
        results.push_back(std::move(r));
    }

    QString report;
    for (const TPackageResult& r : results)
        report += QStringLiteral("[ reflect  ] %1: %2 % (%3 of %4 items agree), %5 files, %6 not "
                                 "loadable\n")
                      .arg(r.Label, -18)
                      .arg(r.Agreement(), 0, 'f', 2)
                      .arg(r.Matching)
                      .arg(r.All)
                      .arg(r.Files)
                      .arg(r.Unloadable);
    std::cout << report.toStdString();
    if (const QString dump = qEnvironmentVariable("CORVEL_REFLECTION_DIFFS"); !dump.isEmpty()) {
        QFile f(dump);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(allDifferences.join(u'\n').toUtf8() + '\n');
    }
    for (const TPackageResult& r : results) {
        EXPECT_GT(r.All, 0) << qPrintable(r.Label) << ": nothing to compare";
        EXPECT_GE(r.Agreement(), RequiredAgreement)
            << qPrintable(r.Label) << ", first differences:\n"
            << qPrintable(r.Differences.mid(0, ShownDifferences).join(u'\n'));
    }
}

// A small package of our own holds what the installed packages hardly use or not at all:
// enums with cases and constants, interface constants, traits with aliases, several names in
// one declaration, a constant list on the lines after "const", types named like keywords,
// promoted constructor parameters, readonly classes, anonymous classes, methods returning by
// reference, group imports, keywords as method names. Every item must agree.
TEST(CodeIndexReflection, FixturePackageAgreesFully) {
    const QString php = QStandardPaths::findExecutable(L1("php"));
    if (php.isEmpty())
        GTEST_SKIP() << "php-cli is not installed";
    TCodeIndexSandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TLibraryScannerThread scanner;
    TPackageResult r;
    CheckPackage(scanner, php, L1("Fixture"),
                 QFileInfo(L1(CORVEL_TEST_DATA "/reflection_package")).canonicalFilePath(),
                 QString(), tmp.path(), r);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(r.Unloadable, 0);
    EXPECT_GE(r.All, 70); // the fixture declares 75 items
    EXPECT_EQ(r.Matching, r.All) << qPrintable(r.Differences.join(u'\n'));
}
