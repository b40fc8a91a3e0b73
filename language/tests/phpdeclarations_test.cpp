// PHP declarations across files: a document's namespaces, its declarations with those of the
// files it includes, and the file a class name suggests.
#include "language/phpdeclarations.h"

#include "language/codeindexqueries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// "Name@Start" (and "+Length" for a braced namespace) of each namespace item.
QString Namespaces(const QString& Text) {
    TPhpItems items;
    ScanPhpNamespaces(Text, items);
    QStringList parts;
    for (const TPhpItem& item : items) {
        EXPECT_EQ(item.ItemType, pitNamespaceDeclaration);
        parts << item.Name + u'@' + QString::number(item.Start) +
                     (item.Length ? u'+' + QString::number(item.Length) : QString());
    }
    return parts.join(u' ');
}

void WriteFile(const QString& Path, const QString& Text) {
    QDir().mkpath(Path.left(Path.lastIndexOf(u'/')));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Text.toUtf8());
}

QString Names(const TPhpItems& Items) {
    QStringList parts;
    for (const TPhpItem& item : Items)
        parts << item.Name;
    return parts.join(u' ');
}

} // namespace

TEST(PhpDeclarations, NamespacesOfADocument) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        // Statement form: each namespace runs until the next one.
        {"<?php namespace A; function f() {}\nnamespace B;\n", "A@7 B@36"},
        {"<?php namespace A { } namespace B { }", "A@7+15 B@23+15"},
        {"<?php\nnamespace App\\Http\\Controllers;\n", "App\\Http\\Controllers@7"},
        {"<?php namespace { function g() {} }", "@7+29"},
        {"  \n<?php namespace A;", "A@10"},
        // Markup before the first island: no namespace may be declared.
        {"<html><?php namespace A;", ""},
        {"", ""},
        // Not declarations: a variable, a member, a relative name, text, comments.
        {"<?php $namespace = 1; namespace A;", "A@23"},
        {"<?php $o->namespace; Foo::namespace(); namespace\\f(); namespace A;", "A@55"},
        {"<?php $s = 'namespace X;'; $t = \"namespace Y; \\\" namespace Z;\"; namespace A;",
         "A@65"},
        {"<?php // namespace X;\n# namespace Y;\n/* namespace Z; */ namespace A;", "A@57"},
        // A line comment ends where the island closes; text between islands is passed over.
        {"<?php // note ?> namespace X; <?php namespace A;", "A@37"},
        // An attribute is code, not a comment.
        {"<?php #[Attr] namespace A;", "A@15"},
        // Heredoc and nowdoc bodies are text, also with a blank after "<<<"; their label ends
        // them only first on a line and not as part of a longer word.
        {"<?php $a = <<< EOT\nnamespace X;\nEOTX\n  EOT;\nnamespace A;", "A@45"},
        {"<?php $a = <<<'EOT'\nnamespace X;\nEOT;\nnamespace A;", "A@39"},
        {"<?php $a = <<<\"EOT\"\n{$x} EOT namespace X;\nEOT;\nnamespace A;", "A@48"},
        // Only outside any brace.
        {"<?php namespace A { function f() { namespace X; } } namespace B;", "A@7+45 B@53"},
        // Case of the keyword.
        {"<?php NameSpace A;", "A@7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Namespaces(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
}

TEST(PhpDeclarations, NamespaceInEffect) {
    const QString statements = QStringLiteral("<?php namespace A; $x;\nnamespace B; $y;");
    const QString braced = QStringLiteral("<?php namespace A { $x; } $z; namespace B { $y; }");
    const struct {
        const QString& Text;
        int Pos;
        const char* Expected;
    } cases[] = {
        {statements, 1, ""},   {statements, 7, "A"}, {statements, 20, "A"}, {statements, 24, "B"},
        {statements, 40, "B"}, {braced, 20, "A"},    {braced, 26, ""}, // after the closing brace
        {braced, 28, ""},      {braced, 45, "B"},
    };
    for (const auto& c : cases) {
        TPhpItems items;
        ScanPhpNamespaces(c.Text, items);
        EXPECT_EQ(PhpNamespaceAt(items, c.Pos), QString::fromUtf8(c.Expected))
            << c.Text.toStdString() << " @" << c.Pos;
    }
}

TEST(PhpDeclarations, FileDeclarationsKeepTheMethodsOfTheClassAtTheCaret) {
    const QString text = QStringLiteral("<?php include 'a.php';\n"
                                        "class C { function m() { } }\n"
                                        "class D { function n() { } }\n"
                                        "function f() {}\nrequire_once 'b.php';\n");
    const int inC = int(text.indexOf(QLatin1String("m()"))) + 1;
    const struct {
        int Caret;
        quint16 Mask;
        const char* Expected;
    } cases[] = {
        {inC, 0xffff, "C m D f"},
        {int(text.indexOf(QLatin1String("n()"))) + 1, 0xffff, "C D n f"},
        {-1, 0xffff, "C D f"},
        {inC, 1 << pitClass, "C D"},
        {inC, 0, ""},
        // Outside every class body: no method.
        {int(text.indexOf(QLatin1String("f()"))), 0xffff, "C D f"},
    };
    for (const auto& c : cases) {
        TPhpItems includes, items;
        ReadPhpFileDeclarations(text, includes, c.Mask, items, c.Caret);
        EXPECT_EQ(Names(items), QString::fromUtf8(c.Expected)) << c.Caret;
        EXPECT_EQ(Names(includes), QStringLiteral("a.php b.php"));
    }
}

TEST(PhpDeclarations, IncludedFilesAboveTheCaret) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    WriteFile(root + QStringLiteral("lib/A.php"),
              QStringLiteral("<?php include 'Deeper.php'; class InA { function m() {} }\n"
                             "function fromA() {}"));
    WriteFile(root + QStringLiteral("lib/Deeper.php"), QStringLiteral("<?php function deep() {}"));
    WriteFile(root + QStringLiteral("lib/B.php"), QStringLiteral("<?php function fromB() {}"));
    WriteFile(root + QStringLiteral("lib/a.php"), QStringLiteral("<?php function lower() {}"));
    const QString text = QStringLiteral("<?php include 'lib/A.php';\nfunction own() {}\n"
                                        "\ninclude 'lib/B.php';\n");
    const int beforeB = int(text.indexOf(QLatin1String("\n\n"))) + 2;
    TPhpItems items;
    // No project, no libraries: the document and its includes alone.
    ParsePhpWithIncludes(text, root + QStringLiteral("main.php"), 0xffff, items, true, beforeB);
    // The file names keep their letter case (lib/a.php is another file); includes of included
    // files are not followed; the include below the caret is not read; methods are dropped.
    EXPECT_EQ(Names(items), QStringLiteral("own InA fromA"));
    for (const TPhpItem& item : items)
        EXPECT_EQ(item.FilePath, item.Name.startsWith(u'f') || item.Name == QLatin1String("InA")
                                     ? root + QStringLiteral("lib/A.php")
                                     : QString())
            << item.Name.toStdString();
    ParsePhpWithIncludes(text, root + QStringLiteral("main.php"), 1 << pitFunction, items, false,
                         -1);
    EXPECT_EQ(Names(items), QStringLiteral("own fromA fromB"));
    EXPECT_TRUE(items[1].FilePath.isEmpty());
    // An untitled document has no folder to resolve against.
    ParsePhpWithIncludes(text, QStringLiteral("*Untitled 1"), 1 << pitFunction, items, true, -1);
    EXPECT_EQ(Names(items), QStringLiteral("own"));
}

TEST(PhpDeclarations, GuessedClassFilesKeepTheCaseOfTheirNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    WriteFile(root + QStringLiteral("app/Models/User.php"), QStringLiteral("<?php"));
    WriteFile(root + QStringLiteral("app/Http/Kernel.php"), QStringLiteral("<?php"));
    WriteFile(root + QStringLiteral("app/Http/Middleware/Auth.php"), QStringLiteral("<?php"));
    WriteFile(root + QStringLiteral("app/models/post.php"), QStringLiteral("<?php"));
    const QString http = root + QStringLiteral("app/Http");
    TPhpItems included(1);
    included[0].ItemType = pitRequire;
    included[0].Name = QStringLiteral("Middleware/Auth.php");
    const struct {
        const char* Class;
        const char* Namespace;
        const char* Expected;
    } cases[] = {
        {"App\\Models\\User", "App\\Http", "../Models/User.php"},
        {"\\App\\Models\\User", "App\\Http", "../Models/User.php"},
        {"App\\Http\\Kernel", "App\\Http", "Kernel.php"},
        // The names are not lower-cased: "app/models/post.php" is not App\Models\Post.
        {"App\\Models\\Post", "App\\Http", ""},
        {"App\\models\\post", "App\\Http", "../models/post.php"},
        {"App\\Models\\Missing", "App\\Http", ""},
        // Already included (by require as well as include).
        {"App\\Http\\Middleware\\Auth", "App\\Http", ""},
        {"Other\\Models\\User", "App\\Http", ""},
    };
    for (const auto& c : cases) {
        QString relative = QStringLiteral("unchanged");
        GuessClassFileInclude(QString::fromUtf8(c.Class), QString::fromUtf8(c.Namespace), http,
                              relative, included);
        EXPECT_EQ(relative, QString::fromUtf8(c.Expected)) << c.Class;
    }
}
