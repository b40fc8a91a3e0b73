// Member resolution against PHP's own reflection. An indexed fixture project holds the
// Laravel and Symfony classes that tests/fixtures/php_project/app.php makes objects of, with
// their parents and traits (the files PHP's reflection names: tests/php/php-members.php), parsed
// as the index scanner parses project files and stored with the code index's own functions, in
// portable form. Then, for each object of the page:
//  - the list after "$object->" holds the public methods and the public properties that are not
//    static that ReflectionClass reports, apart from the differences listed below;
//  - go to declaration on each method the page calls finds the "function" keyword that PHP's
//    reflection and tokenizer find, in the same file.
#include "language/phpcontext.h"

#include "foundation/datafiles.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/tests/codeindextesting.h"
#include "language/tests/contexttesting.h"
#include "language/tests/phpcorpus.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString Page =
    QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/php_project/app.php");

// Differences by design, as "variable member" and why. Reflection lists what the list leaves
// out:
const std::map<QString, const char*> KnownMissing = {
    // "use Macroable { __call as macroCall; }": the names a class gives trait methods in the
    // block after `use` are not read.
    {QStringLiteral("response macroCall"), "a trait method's alias"},
};
// The list holds what reflection leaves out: none.
const std::map<QString, const char*> KnownExtra = {};

struct TOracle {
    bool Ran = false;
    QString Error;
    QStringList Files;
    std::map<QString, QSet<QString>> Members; // by variable
    struct TCall {
        int PageOffset;
        QString File;
        int Offset;
    };
    std::vector<TCall> Calls;
};

const TOracle& Oracle() {
    static const TOracle oracle = [] {
        TOracle o;
        const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
        if (php.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/php/Illuminate/Http")) ||
            !QFile::exists(QStringLiteral("/usr/share/php/Symfony/Component/Console")))
            return o;
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("members.txt"));
        QProcess proc;
        proc.start(php, {QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/php/php-members.php"),
                         Page, out});
        proc.waitForFinished(60000);
        o.Ran = true;
        if (proc.exitCode() != 0) {
            o.Error = QString::fromUtf8(proc.readAllStandardError() + proc.readAllStandardOutput());
            return o;
        }
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly)) {
            o.Error = QStringLiteral("no output");
            return o;
        }
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QStringList p = line.split(u'\t');
            if (p.size() == 2 && p[0] == QLatin1String("F"))
                o.Files << p[1];
            else if (p.size() == 3 && (p[0] == QLatin1String("M") || p[0] == QLatin1String("P")))
                o.Members[p[1]].insert(p[2]);
            else if (p.size() == 4 && p[0] == QLatin1String("C"))
                o.Calls.push_back(
                    {p[1].toInt(), p[2], p[3] == QLatin1String("-") ? -1 : p[3].toInt()});
        }
        return o;
    }();
    return oracle;
}

// The 1-based UTF-16 position of a byte offset of a UTF-8 file.
int PositionOfByte(const QString& File, int Offset) {
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromUtf8(f.read(Offset)).size()) + 1;
}

class PhpMembersOracle : public testing::Test {
protected:
    void SetUp() override {
        const TOracle& oracle = Oracle();
        if (!oracle.Ran)
            GTEST_SKIP() << "php-cli, php-laravel-framework or php-symfony is not installed";
        ASSERT_TRUE(oracle.Error.isEmpty()) << oracle.Error.toStdString();
        ASSERT_FALSE(oracle.Files.isEmpty());
        ASSERT_NE(ShippedScheme(QStringLiteral("PHPParser")), nullptr);
        // Portable mode: the index stores "/usr/share/php/..." as "%SELF%/...".
        TCodeIndexSettings settings = CodeIndexSettings();
        settings.PathToPortable = [](const QString& Path) {
            return Path.startsWith(QLatin1String("/usr/share/php/"))
                       ? QStringLiteral("%SELF%/") + Path.mid(15)
                       : Path;
        };
        settings.PathFromPortable = [](const QString& Path) {
            return Path.startsWith(QLatin1String("%SELF%/"))
                       ? QStringLiteral("/usr/share/php/") + Path.mid(7)
                       : Path;
        };
        SetCodeIndexSettings(settings);
        Project = std::make_shared<TFixedProjectSource>();
        TCodeIndexProject fixture;
        fixture.Name = QStringLiteral("fixture");
        Project->SetProject(fixture);
        SetCurrentProjectSource(Project);
        ASSERT_NE(CreateLibraryTables(QStringLiteral("fixture")), ciFailed);
        TPhpItems items;
        for (const QString& file : oracle.Files) {
            TPhpItems parsed;
            QString varClass;
            ParsePhpSource(ReadPhpFile(file), true, false, true, false, false, 1, QString(),
                           varClass, 0, parsed);
            for (TPhpItem& item : parsed) {
                item.FilePath = file;
                items.push_back(std::move(item));
            }
        }
        ASSERT_TRUE(InsertIndexedFiles(oracle.Files, QStringLiteral("fixture")));
        ASSERT_TRUE(StorePhpItems(items, QStringLiteral("fixture")));
        EmptyProjectItemCaches();
        const QString stored = SqliteCli(GetProjectIndexPath(QStringLiteral("fixture")),
                                         QStringLiteral("SELECT filename FROM files LIMIT 1;"));
        ASSERT_TRUE(stored.startsWith(QLatin1String("%SELF%/"))) << stored.toStdString();
    }

    void TearDown() override {
        SetCurrentProjectSource(nullptr);
        EmptyProjectItemCaches();
    }

    static QString PageText() {
        QFile f(Page);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TCodeIndexSandbox Sandbox;
    std::shared_ptr<TFixedProjectSource> Project;
};

} // namespace

TEST_F(PhpMembersOracle, MemberListsAgreeWithReflection) {
    const TMemDataFile phpObj(QStringLiteral(CORVEL_SOURCE_DIR "/data/phpobj.ini"));
    const QString page = PageText();
    QStringList faults;
    int compared = 0;
    for (const auto& [var, theirs] : Oracle().Members) {
        TMarkedDocument doc(QStringLiteral("PHPParser"), page + u'$' + var + QStringLiteral("->|"));
        QString word, docClass, space;
        int wordStart = 0, wordLength = 0, lineOffset = 0, kind = 18;
        TPhpItems items;
        ASSERT_TRUE(GetPhpCompletionContext(doc.Editor(), false, false, word, wordStart, wordLength,
                                            lineOffset, kind, items, Page, &phpObj, docClass, space,
                                            true))
            << var.toStdString();
        EXPECT_EQ(kind, 20);
        QSet<QString> ours;
        for (const TPhpItem& item : items)
            if (item.ItemType != pitSourceTextItem)
                ours.insert(item.Name);
        for (const QString& name : theirs)
            if (!ours.contains(name) && !KnownMissing.count(var + u' ' + name))
                faults << QStringLiteral("%1 (%2): missing %3").arg(var, docClass, name);
        for (const QString& name : ours)
            if (!theirs.contains(name) && !KnownExtra.count(var + u' ' + name))
                faults << QStringLiteral("%1 (%2): extra %3").arg(var, docClass, name);
        compared += int(theirs.size());
    }
    EXPECT_GT(compared, 300);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(PhpMembersOracle, GoToDeclarationAgreesWithTheTokenizer) {
    const QString page = PageText();
    int checked = 0;
    for (const TOracle::TCall& call : Oracle().Calls) {
        // The caret after the first letter of the method's name.
        TMarkedDocument doc(QStringLiteral("PHPParser"),
                            page.left(call.PageOffset + 1) + u'|' + page.mid(call.PageOffset + 1));
        const QString name =
            page.mid(call.PageOffset, page.indexOf(u'(', call.PageOffset) - call.PageOffset);
        int position = 0;
        QString file;
        const bool found = FindDeclarationAt(doc.Editor(), 18, Page, position, file);
        if (call.Offset < 0) {
            // Declared by PHP itself: no place to go to.
            EXPECT_FALSE(found) << name.toStdString();
            continue;
        }
        ASSERT_TRUE(found) << name.toStdString();
        EXPECT_EQ(file, call.File) << name.toStdString();
        EXPECT_EQ(position, PositionOfByte(call.File, call.Offset)) << name.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 10);
}
