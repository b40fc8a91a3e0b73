// No test depends on which version of a corpus package is installed: the tests of this program
// that read the corpus run again, in a child run, with the corpus root (tests/support/corpus.h)
// at a copy of /usr/share in which the packages are another version: files removed (among them
// files the tests name), files edited (every declaration of a PHP file moved), files added. The
// child must pass, each of its tests passing or skipping with its reason. A test that compared
// with what one version's files held (their digests, counts, names found in them) fails there.
#include "language/tests/phpcorpus.h"
#include "tests/support/corpus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// The tests of this program that read a corpus.
const char* const ChildFilter =
    "PhpSource*:CodeIndexScan.FullScanHoldsWhatTheTokenizerFinds:"
    "CompletionContextsOnRealFiles.*:CallSignature.RealFilesAtManyCarets:"
    "ParamHints.RealLinesReadBackUnchanged:MarkupTags*:HtmlItems*:StyleSheetOracle.*:"
    "StyleSheet.TwoThreadsParseLikeOne:CssPrefixer.TwiceIsOnceAndLineBreaksStay:"
    "DocumentInsightTest.WindowAnswersAsTheWholeTextAtRandomPlaces:JsParserOracle.*:"
    "JsParser.CrLfEqualsLf:JsParser.RandomCutsOfRealScriptsEndWithSaneTrees:"
    "JsCompletion.*RealPage*";

// The packages in another version, their folders under the corpus root (all but the largest,
// php/Symfony, which stays as it is installed).
const QStringList ChangedPackages = {"wordpress",
                                     "php/tcpdf",
                                     "php/Illuminate",
                                     "php/Twig",
                                     "php/smarty4",
                                     "javascript/jquery",
                                     "javascript/jquery-ui",
                                     "javascript/bootstrap5",
                                     "javascript/bootstrap4",
                                     "debian-reference",
                                     "developers-reference"};
// Files the tests name that the other version lacks.
const QStringList Removed = {"wordpress/wp-includes/functions.php",
                             "wordpress/wp-includes/formatting.php",
                             "wordpress/wp-admin/about.php",
                             "wordpress/wp-admin/css/forms.css",
                             "php/smarty4/debug.tpl",
                             "debian-reference/ch08.en.html",
                             "developers-reference/search.html"};
// The packages' main files: in every version, edited in this one.
const QStringList MainFiles = {"php/tcpdf/tcpdf.php",
                               "javascript/jquery/jquery.js",
                               "javascript/jquery-ui/jquery-ui.js",
                               "javascript/bootstrap5/css/bootstrap.css",
                               "javascript/bootstrap5/js/bootstrap.js",
                               "javascript/bootstrap4/css/bootstrap.css"};

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// A file of another version: a comment of two lines after the opening "<?php" of a PHP file
// (every declaration moves), a rule, a function or a comment at the end of a sheet, a script or
// a page. Empty for the files of other kinds, which stay as they are.
QByteArray EditedText(const QString& Path, QByteArray Bytes) {
    if (Path.endsWith(QLatin1String(".php"))) {
        const qsizetype open = Bytes.indexOf("<?php");
        if (open >= 0)
            return Bytes.insert(open + 5, "\n// Edited in another version\n// of the package.");
        return "<p>Edited in another version.</p>\n" + Bytes;
    }
    if (Path.endsWith(QLatin1String(".css")))
        return Bytes + "\n.corvel-edited { color: red; }\n";
    if (Path.endsWith(QLatin1String(".js")))
        return Bytes + "\nfunction corvelEdited() { return 1; }\n";
    if (Path.endsWith(QLatin1String(".html")))
        return Bytes + "\n<!-- Edited in another version. -->\n";
    return QByteArray();
}

// A PHP file the other version adds.
QByteArray AddedPhp(int Number) {
    return QStringLiteral("<?php\nnamespace Corvel\\Added%1;\n\n"
                          "/** Added in another version. */\n"
                          "final class Added%1 extends \\ArrayObject\n{\n"
                          "    public const LIMIT = %1;\n"
                          "    private array $rows = [];\n\n"
                          "    public function __construct(protected string $name = 'a%1')\n"
                          "    {\n        parent::__construct();\n    }\n\n"
                          "    public function text(): string\n    {\n"
                          "        $f = fn($x) => $x . $this->name;\n"
                          "        return $f(<<<EOT\n        row %1\n        EOT);\n    }\n}\n\n"
                          "function added_%1(int $n): int\n{\n    return $n + %1;\n}\n")
        .arg(Number)
        .toUtf8();
}

// The package Relative of the root Installed as another version under Root: its files linked
// to the installed ones, but every seventh left out and every fifth of the others edited (the
// named ones too), and new files in a folder of their own and beside the old ones. The number
// of files changed.
int ChangedCopy(const QString& Installed, const QString& Root, const QString& Relative) {
    const QString source = Installed + u'/' + Relative;
    QStringList files;
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(Installed.size() + 1);
    files.sort();
    int changed = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        const bool main = MainFiles.contains(file);
        if (Removed.contains(file) || (i % 7 == 3 && !main)) {
            ++changed;
            continue;
        }
        const QString from = Installed + u'/' + file;
        const QString to = Root + u'/' + file;
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile in(from);
        const QByteArray edited = (i % 5 == 1 || main) && in.open(QIODevice::ReadOnly)
                                      ? EditedText(file, in.readAll())
                                      : QByteArray();
        if (!edited.isEmpty() && WriteFile(to, edited))
            ++changed;
        else
            QFile::link(from, to);
    }
    const QString target = Root + u'/' + Relative;
    WriteFile(target + QStringLiteral("/corvel-added/added.php"), AddedPhp(1));
    WriteFile(target + QStringLiteral("/CorvelAdded.php"), AddedPhp(2));
    WriteFile(target + QStringLiteral("/corvel-added/added.css"), ".added { color: blue; }\n");
    WriteFile(target + QStringLiteral("/corvel-added/added.js"),
              "function corvelAdded() { var a = 1; return a; }\n");
    WriteFile(target + QStringLiteral("/corvel-added/added.html"),
              "<!DOCTYPE html>\n<html><body><p id=\"added\">Added</p></body></html>\n");
    return changed + 5;
}

// The corpus root of another version at Root: every entry of the installed root linked, but
// the changed packages, and real folders on the way to them. The number of files changed.
int MakeOtherVersion(const QString& Installed, const QString& Root) {
    int changed = 0;
    std::function<void(const QString&)> mirror = [&](const QString& Folder) {
        const QDir from(Folder.isEmpty() ? Installed : Installed + u'/' + Folder);
        for (const QString& name :
             from.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString relative = Folder.isEmpty() ? name : Folder + u'/' + name;
            const QString source = Installed + u'/' + relative;
            const bool onTheWay =
                std::any_of(ChangedPackages.begin(), ChangedPackages.end(),
                            [&](const QString& P) { return P.startsWith(relative + u'/'); });
            if (ChangedPackages.contains(relative))
                changed += ChangedCopy(Installed, Root, relative);
            else if (onTheWay && QFileInfo(source).isDir() && QDir().mkpath(Root + u'/' + relative))
                mirror(relative);
            else
                QFile::link(source, Root + u'/' + relative);
        }
    };
    mirror(QString());
    return changed;
}

TEST(CorpusVersions, CorpusTestsHoldOnAnotherVersionOfThePackages) {
    if (PhpCorpusFolders().isEmpty())
        GTEST_SKIP() << "no corpus package is installed (scripts/install-deps.sh)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const int changed = MakeOtherVersion(CorpusRoot(), root.path());
    ASSERT_GT(changed, 0);
    for (const QString& file : Removed)
        ASSERT_FALSE(QFile::exists(root.filePath(file))) << file.toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVEL_CORPUS_ROOT"), root.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=") + QLatin1String(ChildFilter)});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromUtf8(child.readAll());
    // What was left out or skipped, and why.
    const QStringList lines = output.split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("[  SKIPPED ]")) ||
            line.startsWith(QLatin1String("[ corpus   ]")) ||
            line.startsWith(QLatin1String("[  PASSED  ]")))
            std::cout << "  child: " << line.toStdString() << "\n";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the corpus tests failed on another version of the "
                                      "packages ("
                                   << changed << " files changed):\n"
                                   << output.right(20000).toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ]")));
}

} // namespace
