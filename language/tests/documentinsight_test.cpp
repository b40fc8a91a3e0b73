// The insight of a long document: its copy of the lines follows every edit (a seeded random
// sequence of the document's editing primitives and of direct writes to its lines equals the
// text), its PHP reading lists a repeated declaration once and finds the class around a place,
// and the contexts that read the window around the caret answer as they do over the whole text
// at seeded random places of real files.
#include "foundation/workcounters.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/markupcontext.h"
#include "language/phpcontext.h"
#include "language/phpdeclarations.h"
#include "language/phpsource.h"
#include "language/tests/contexttesting.h"
#include "language/tests/markuppages.h"
#include "language/tests/seededrandom.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "language_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the test program
    }
}

// Reads the document now and waits for the result (a bound against a hang, not a speed).
bool ReadAndWait(TDocumentInsight& Insight) {
    QEventLoop loop;
    bool done = false;
    const QMetaObject::Connection c =
        QObject::connect(&Insight, &TDocumentInsight::Updated, &loop, [&] {
            done = true;
            loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    Insight.ReadNow();
    // Nothing changed since the last reading: nothing to read.
    if (!done && Insight.Pending())
        loop.exec();
    else
        done = true;
    QObject::disconnect(c);
    return done;
}

// A PHP text of about Lines lines, longer than what a window reads whole.
QString PhpLines(int Lines) {
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < Lines; ++i)
        text += QStringLiteral("$value%1 = strtoupper('line %1 of the text');\n").arg(i);
    return text;
}

class DocumentInsightTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
};

TEST_F(DocumentInsightTest, CopyFollowsEveryEditLineForLine) {
    const quint32 seed = 20240611;
    SCOPED_TRACE("seed " + std::to_string(seed));
    TSeededRandom random(seed);
    TEasyEditSource doc;
    doc.Strings().SetText(PhpLines(9000));
    std::shared_ptr<TDocumentInsight> insight = TDocumentInsight::ForSource(doc);
    ASSERT_TRUE(insight->Large());
    insight->Want(TDocumentInsight::ipPhp);
    ASSERT_TRUE(ReadAndWait(*insight));
    ASSERT_EQ(insight->CopiedText(), doc.Strings().GetTextAsStr());
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A few edits between two readings: their changed lines add up. Typing's edits lie
        // near one another; some rounds spread them over the text.
        const bool spread = round % 5 == 4;
        const int center = random(doc.Strings().Count());
        const int edits = 1 + random(5);
        bool outside = false;
        for (int k = 0; k < edits; ++k) {
            TEasyStrings& lines = doc.Strings();
            const int line = spread ? random(lines.Count())
                                    : std::clamp(center + random(41) - 20, 0, lines.Count() - 1);
            doc.JumpTo(random(lines.GetLength(line) + 1), line);
            switch (random(7)) {
            case 0:
                doc.InsertString(QStringLiteral("x = 1;"));
                break;
            case 1:
                doc.InsertString(QStringLiteral("a\nb\nc"));
                break;
            case 2:
                doc.BreakString();
                break;
            case 3:
                doc.JoinStrings();
                break;
            case 4:
                doc.DeleteString(1 + random(3));
                break;
            case 5:
                // Written to the lines directly, outside any bracket of the document.
                lines.Insert(line, QStringLiteral("// inserted %1").arg(round));
                outside = true;
                break;
            default:
                if (lines.Count() > 1)
                    lines.Delete(line);
                outside = true;
                break;
            }
        }
        // Marks far from the edits change no text: the syntax check's error line, a bookmark.
        const int far = (center + doc.Strings().Count() / 2) % doc.Strings().Count();
        doc.SetLineStyle(far, round % 2 ? 1 : -1);
        doc.SetBookMark(round % 10, QPoint(0, far));
        const bool replaced = round % 7 == 6;
        if (replaced) // the whole text replaced
            doc.Strings().SetText(PhpLines(8000 + random(2000)));
        // A request finds the reading older than the text; the copy that follows reads the
        // lines that changed, not the text.
        insight->Php();
        const TWorkCounters before = ThreadWorkCounters();
        ASSERT_TRUE(ReadAndWait(*insight));
        const qint64 read = (ThreadWorkCounters() - before).CharactersRead;
        const qint64 compared = (ThreadWorkCounters() - before).LinesCompared;
        if (!replaced && !spread) {
            EXPECT_LT(read, 10000);
        }
        // A line the document's edits inserted or deleted ends the change where the edit says;
        // only a write from outside them is found by comparing from the end of the text.
        if (!replaced && !spread && !outside) {
            EXPECT_LT(compared, 200);
        }
        ASSERT_EQ(insight->CopiedText(), doc.Strings().GetTextAsStr());
        const std::shared_ptr<const TPhpInsight> php = insight->Php();
        ASSERT_TRUE(php);
        EXPECT_EQ(php->Copy->Revision, doc.Strings().Revision());
    }
}

TEST_F(DocumentInsightTest, PhpDeclarationsOnceAndTheClassAroundAPlace) {
    QString text = QStringLiteral("<?php\nnamespace App;\nuse Lib\\Thing as Other;\n");
    const QString block = QStringLiteral("class Greeter {\n"
                                         "    public $name;\n"
                                         "    public function hello() {\n"
                                         "        return 1;\n"
                                         "    }\n"
                                         "}\n");
    for (int i = 0; i < 3; ++i)
        text += block;
    const int probe = int(text.size()) + 1;
    text += QStringLiteral("class Probe {\n    function run() {}\n}\n");
    TPhpInsight php;
    ReadPhpInsight(text, php);
    int hellos = 0, greeters = 0;
    for (const TPhpItem& item : php.Items) {
        hellos += item.Name == QLatin1String("hello") ? 1 : 0;
        greeters += item.ItemType == pitClass && item.Name == QLatin1String("App\\Greeter");
    }
    EXPECT_EQ(hellos, 1);
    EXPECT_EQ(greeters, 1);
    EXPECT_EQ(php.Classes.size(), 4u);
    // Inside Probe's body, and in a Greeter's.
    const TPhpItem* around = php.ClassAt(probe + 20, true);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->Name, QStringLiteral("App\\Probe"));
    const int inSecond = int(text.indexOf(QLatin1String("return 1"), text.indexOf(block) + 10));
    around = php.ClassAt(int(text.indexOf(QLatin1String("return 1"), inSecond + 1)) + 1, true);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->Name, QStringLiteral("App\\Greeter"));
    EXPECT_FALSE(php.ClassAt(3, true));
    EXPECT_EQ(PhpNamespaceAt(php.Namespaces, probe), QStringLiteral("App"));
}

// The same question at the same place with the whole text read and with the window an insight
// makes contexts read.
struct TAnswer {
    bool Found = false;
    QString Word;
    int Start = 0, Length = 0, Kind = 0, Context = 0;
    bool operator==(const TAnswer&) const = default;
};

std::string Describe(const TAnswer& A) {
    return QStringLiteral("%1 \"%2\" %3+%4 kind %5 context %6")
        .arg(A.Found)
        .arg(A.Word)
        .arg(A.Start)
        .arg(A.Length)
        .arg(A.Kind)
        .arg(A.Context)
        .toStdString();
}

TAnswer Ask(const QString& Scheme, const TEasyTextAccess& Editor) {
    TAnswer a;
    int lineOffset = 0;
    if (Scheme == QLatin1String("HTMLParser")) {
        QString tag, attr;
        a.Found = GetHtmlTagContext(Editor, true, tag, a.Word, attr, a.Context, a.Start, a.Length,
                                    lineOffset, a.Kind);
        a.Word += u'/' + tag + u'/' + attr;
    } else if (Scheme == QLatin1String("CSSParser")) {
        QString property, var;
        bool inVar = false;
        int varStart = 0, varLength = 0;
        a.Kind = 6;
        a.Found =
            GetCssCompletionContext(Editor, true, property, a.Word, var, inVar, varStart, varLength,
                                    a.Context, a.Start, a.Length, lineOffset, a.Kind);
        a.Word += u'/' + property + u'/' + var + u'/' + QString::number(varStart);
    } else {
        TPhpItems items;
        QString docClass, space;
        a.Kind = 18;
        a.Found = GetPhpCompletionContext(Editor, true, true, a.Word, a.Start, a.Length, lineOffset,
                                          a.Kind, items, QStringLiteral("*"), nullptr, docClass,
                                          space, false);
        a.Word += u'/' + space;
    }
    if (!a.Found)
        a = TAnswer();
    return a;
}

TEST_F(DocumentInsightTest, WindowAnswersAsTheWholeTextAtRandomPlaces) {
    struct TFile {
        QString Path;
        QString Scheme;
        int Copies;
    } files[] = {
        {MarkupPageNames().last(), QStringLiteral("HTMLParser"), 1},
        {CorpusPath("javascript/bootstrap5/css/bootstrap.css"), QStringLiteral("CSSParser"), 2},
        {CorpusPath("php/tcpdf/tcpdf.php"), QStringLiteral("PHPParser"), 1},
    };
    int asked = 0;
    for (const TFile& file : files) {
        const QString one = ReadMarkupFile(file.Path);
        if (one.isEmpty())
            continue;
        const QString text = one.repeated(file.Copies);
        SCOPED_TRACE(file.Path.toStdString());
        // One document; the places in the order of the text, so that it is highlighted once.
        const TMarkedDocument doc(file.Scheme, text, TMarkedDocument::TCaretOffset{0});
        ASSERT_TRUE(doc.Valid());
        TEasyEditSource& source = const_cast<TMarkedDocument&>(doc).Document();
        TSeededRandom random(7);
        QList<int> offsets;
        for (int i = 0; i < 40; ++i)
            offsets << random(int(text.size()));
        std::sort(offsets.begin(), offsets.end());
        for (const int offset : offsets) {
            SCOPED_TRACE("offset " + std::to_string(offset));
            const qsizetype lineStart = text.lastIndexOf(u'\n', offset - 1) + 1;
            TEasySourceTextAccess editor(source);
            editor.SetCaret(QPoint(int(offset - lineStart), int(text.left(offset).count(u'\n'))));
            const TAnswer whole = Ask(file.Scheme, editor);
            std::shared_ptr<TDocumentInsight> insight = TDocumentInsight::ForSource(source);
            ASSERT_TRUE(insight->Large());
            if (file.Scheme == QLatin1String("PHPParser")) {
                insight->Want(TDocumentInsight::ipPhp);
                ASSERT_TRUE(ReadAndWait(*insight));
            }
            const TAnswer window = Ask(file.Scheme, editor);
            EXPECT_EQ(Describe(window), Describe(whole));
            ++asked;
        }
    }
    if (asked == 0)
        GTEST_SKIP() << "debian-reference, bootstrap5 and php-tcpdf are not installed";
}

} // namespace

// A PHP class of Methods methods (each some 330 characters) with Typed at the end of the last
// one.
QString ClassOfMethods(int Methods, const QString& Typed = QStringLiteral("$this->")) {
    QString text =
        QStringLiteral("<?php\nnamespace App;\n\nfinal class Invoice extends Document\n{\n"
                       "    private Money $price;\n\n");
    for (int i = 0; i < Methods; ++i)
        text += QStringLiteral("    /**\n     * Line %1 of the invoice, as the template shows it.\n"
                               "     * @return string\n     */\n"
                               "    public function line%1(int $index, ?Money $amount = null): "
                               "string\n    {\n        $total = $this->price->add($amount);\n"
                               "        $text = sprintf('%s: %s', $index, $total->format());\n"
                               "        return $this->line%2($index) . $text;\n    }\n\n")
                    .arg(i)
                    .arg(i > 0 ? i - 1 : 0);
    return text + QStringLiteral("    public function last(): void\n    {\n        ") + Typed;
}

// "$this->" at the end of a class of 1 MB costs the parse of the lines around the caret, as in
// one of half a megabyte: the class and its members come from the insight's reading. Read whole
// (no insight) the text is parsed once for its declarations, not for its variables.
TEST_F(DocumentInsightTest, ThisArrowInAHugeClassParsesTheLinesAroundTheCaret) {
    struct TCost {
        std::uint64_t Parsed = 0;
        qint64 Read = 0;
        size_t Members = 0;
        qsizetype Size = 0;
    };
    const auto cost = [](int Methods, bool WithInsight) {
        const QString text = ClassOfMethods(Methods);
        TMarkedDocument doc(QStringLiteral("PHPParser"), text + QStringLiteral("\n    }\n}\n"),
                            TMarkedDocument::TCaretOffset{text.size()});
        doc.Document().ParseToLine(doc.Document().Strings().Count() - 1);
        std::shared_ptr<TDocumentInsight> insight;
        if (WithInsight) {
            insight = TDocumentInsight::ForSource(doc.Document());
            insight->Want(TDocumentInsight::ipPhp);
            EXPECT_TRUE(ReadAndWait(*insight));
        }
        TCost c;
        c.Size = text.size();
        const std::uint64_t parsed = PhpSourceWork();
        const TWorkCounters before = ThreadWorkCounters();
        TPhpItems items;
        QString word, docClass, space;
        int start = 0, length = 0, offset = 0, kind = 18;
        EXPECT_TRUE(GetPhpCompletionContext(doc.Editor(), false, false, word, start, length, offset,
                                            kind, items, QStringLiteral("*"), nullptr, docClass,
                                            space, false));
        c.Parsed = PhpSourceWork() - parsed;
        c.Read = (ThreadWorkCounters() - before).CharactersRead;
        c.Members = items.size();
        return c;
    };
    const TCost half = cost(1500, true), whole = cost(3000, true);
    ASSERT_GT(whole.Size, 1000000);
    // Every method and the property are listed.
    EXPECT_EQ(half.Members, 1502u);
    EXPECT_EQ(whole.Members, 3002u);
    EXPECT_LE(whole.Parsed, half.Parsed + half.Parsed / 10);
    EXPECT_LE(whole.Read, half.Read + half.Read / 10);
    EXPECT_LE(whole.Parsed,
              std::uint64_t(4 * (TEditorText::ReachBefore + TEditorText::ReachAfter)));
    const TCost alone = cost(3000, false);
    EXPECT_EQ(alone.Members, 3002u);
    EXPECT_LE(alone.Parsed, std::uint64_t(2 * alone.Size));
}

// In a long document the class of a variable known step by step comes from the window's lines
// and the declarations the insight read from the whole text: the property's class and its
// method's are declared a megabyte above the caret.
TEST_F(DocumentInsightTest, ChainOfVariablesInALongDocument) {
    const QString text =
        ClassOfMethods(3000, QStringLiteral("$a = $this->price; $c = $a->cur(); $c->"))
            .replace(QLatin1String("namespace App;\n"),
                     QStringLiteral("namespace App;\nclass Currency { public function code() {} "
                                    "public function rate() {} }\n"
                                    "class Money { public function cur(): Currency {} }\n"));
    TMarkedDocument doc(QStringLiteral("PHPParser"), text + QStringLiteral("\n    }\n}\n"),
                        TMarkedDocument::TCaretOffset{text.size()});
    doc.Document().ParseToLine(doc.Document().Strings().Count() - 1);
    std::shared_ptr<TDocumentInsight> insight = TDocumentInsight::ForSource(doc.Document());
    insight->Want(TDocumentInsight::ipPhp);
    ASSERT_TRUE(ReadAndWait(*insight));
    TPhpItems items;
    QString word, docClass, space;
    int start = 0, length = 0, offset = 0, kind = 18;
    ASSERT_TRUE(GetPhpCompletionContext(doc.Editor(), false, false, word, start, length, offset,
                                        kind, items, QStringLiteral("*"), nullptr, docClass, space,
                                        false));
    EXPECT_EQ(docClass, QStringLiteral("App\\Currency"));
    QStringList names;
    for (const TPhpItem& item : items)
        names << item.Name;
    EXPECT_EQ(names.join(u' '), QStringLiteral("code rate"));
}

namespace {

// Every field of the PHP reading, positions included, and where its copy's lines start.
std::string DescribePhp(const TPhpInsight& Php) {
    QString s;
    for (const TPhpItems* items : {&Php.Items, &Php.Classes, &Php.Namespaces}) {
        for (const TPhpItem& it : *items)
            s += QStringLiteral("%1 %2+%3 %4|%5|%6|%7|%8|%9\n")
                     .arg(int(it.ItemType))
                     .arg(it.Start)
                     .arg(it.Length)
                     .arg(it.Name, it.Contents, it.Description, it.ClassName, it.Returns,
                          it.ClassExtends);
        s += QStringLiteral("--\n");
    }
    if (Php.Copy) {
        s += QStringLiteral("size %1 lines %2\n")
                 .arg(Php.Copy->Size)
                 .arg(Php.Copy->LineStarts.size());
        for (const int start : Php.Copy->LineStarts)
            s += QString::number(start) + u' ';
    }
    return s.toStdString();
}

// A PHP text of classes whose methods hold what typing meets: strings with slashes, a heredoc,
// a closure, a define, an include, doc comments, line comments; longer than a window reads.
QString PhpClasses(int Classes) {
    QString text = QStringLiteral("<?php\nnamespace Shop;\n");
    for (int i = 0; i < Classes; ++i)
        text += QStringLiteral("/**\n * Orders of shop %1.\n */\n"
                               "class Orders%1 extends Base {\n"
                               "    public $total = 0;\n"
                               "    /** The rows. */\n"
                               "    public function rows($from, $count = 10) {\n"
                               "        $url = 'https://example.com/%1'; // where they come from\n"
                               "        $rows = $this->load($url, $from) + $count * 2;\n"
                               "        foreach ($rows as $row) {\n"
                               "            $this->total += $row->price;\n"
                               "        }\n"
                               "        $page = <<<EOT\n"
                               "Rows of %1\n"
                               "EOT;\n"
                               "        return $rows;\n"
                               "    }\n"
                               "    function setup() {\n"
                               "        // set up the shop\n"
                               "        include $this->file;\n"
                               "        define('SHOP_%1', 1);\n"
                               "        $each = function ($x) { return $x; };\n"
                               "        $sum = array_sum([1, 2, 3]);\n"
                               "    }\n"
                               "}\n")
                    .arg(i);
    return text;
}

} // namespace

// The reading of the insight, and what a reading of the whole live text finds, with the copy's
// line starts counted from the text.
void ExpectAsAWholeReading(TDocumentInsight& Insight, const TEasyEditSource& Doc) {
    const std::shared_ptr<const TPhpInsight> php = Insight.Php();
    ASSERT_TRUE(php);
    ASSERT_EQ(php->Copy->Revision, Doc.Strings().Revision());
    TPhpInsight whole;
    ReadPhpInsight(Doc.Strings().GetTextAsStr(), whole);
    auto counted = std::make_shared<TInsightTextCopy>();
    int at = 0;
    for (int i = 0; i < Doc.Strings().Count(); ++i) {
        counted->LineStarts.push_back(at);
        at += Doc.Strings().GetLength(i) + 1;
    }
    counted->Size = at;
    whole.Copy = counted;
    EXPECT_EQ(DescribePhp(*php), DescribePhp(whole));
}

namespace {

// A long script of statements outside any class beside what declares there: an import list, a
// constant list, a define, an include, a function, an enum, a class; and a statement that goes
// on over two lines from a declaring word.
QString PhpScript(int Statements) {
    QString text = QStringLiteral("<?php\n"
                                  "namespace Shop;\n"
                                  "use Order, Line  ;\n"
                                  "const LIMIT = 10, PAGE = 20;\n"
                                  "define('SHOP', 1);\n"
                                  "include 'setup.php';\n"
                                  "function total($rows) { return count($rows); }\n"
                                  "enum Status { case Open; case Closed; }\n"
                                  "class Cart { public $items = []; }\n"
                                  "$made = new\n"
                                  "    Foo(1);\n");
    for (int i = 0; i < Statements; ++i)
        text += QStringLiteral("$value%1 = compute_total($items[%1], %1) + strlen(\"row %1\");\n")
                    .arg(i);
    return text;
}

struct TTypingRow {
    const char* What;
    const char* After; // the caret after this text, the first one after the anchor
    const char* Typed; // "\b": the character before deleted; "\f": the next line joined
    bool Moved;
};

// Each row typed into a new document of Text: at the pause the reading finds the declarations
// as a reading of the whole text finds them, positions included, having moved the last
// reading's declarations or read the text as the row says.
void ExpectTypingRows(const QString& Text, const QString& Anchor,
                      std::initializer_list<TTypingRow> Rows) {
    for (const TTypingRow& row : Rows) {
        SCOPED_TRACE(row.What);
        TEasyEditSource doc;
        doc.Strings().SetText(Text);
        std::shared_ptr<TDocumentInsight> insight = TDocumentInsight::ForSource(doc);
        ASSERT_TRUE(insight->Large());
        insight->Want(TDocumentInsight::ipPhp);
        ASSERT_TRUE(ReadAndWait(*insight));
        const QString after = QString::fromUtf8(row.After);
        const qsizetype pos = Text.indexOf(after, Text.indexOf(Anchor));
        ASSERT_GE(pos, 0);
        const qsizetype caret = pos + after.size();
        const int line = int(Text.left(caret).count(u'\n'));
        const int column = int(caret - Text.lastIndexOf(u'\n', caret - 1) - 1);
        doc.JumpTo(column, line);
        if (QByteArray(row.Typed) == "\b") {
            doc.JumpTo(column - 1, line);
            doc.DeleteString(1);
        } else if (QByteArray(row.Typed) == "\f") {
            doc.JoinStrings();
        } else
            doc.InsertString(QString::fromUtf8(row.Typed));
        ASSERT_NE(doc.Strings().GetTextAsStr(), Text);
        insight->Php();
        const int moved = insight->MovedReadings();
        ASSERT_TRUE(ReadAndWait(*insight));
        EXPECT_EQ(insight->MovedReadings() > moved, row.Moved);
        ExpectAsAWholeReading(*insight, doc);
    }
}

} // namespace

// Typing in a long document. What cannot change a declaration (letters, operators, a line
// break inside a function body) moves the last reading's declarations, at the cost of the lines
// changed; what can (a quote, a brace, a comment or heredoc mark, a declaring word, or any edit
// in a class body outside its methods) reads the text.
TEST_F(DocumentInsightTest, TypingInABodyMovesTheDeclarations) {
    ExpectTypingRows(
        PhpClasses(500), QStringLiteral("class Orders150 "),
        {
            {"a letter in a statement", "$rows = $this->lo", "x", true},
            {"an operator and a call", "$sum = array_sum([1, 2, 3])", " + $a->b(1, 2)", true},
            {"Enter in a body", "return $rows;", "\n        ", true},
            {"two lines of a body joined", "foreach ($rows as $row) {", "\f", true},
            {"a character deleted", "$rows = $this->lo", "\b", true},
            {"a letter in a line comment", "// where they come", "x", true},
            {"a letter in a string", "'https://exam", "x", true},
            {"a quote", "$rows = ", "'", false},
            {"a brace", "$sum = ", "{", false},
            {"a line comment", "$sum = ", "//", false},
            {"Enter inside a line comment", "// where they", "\n", false},
            {"a letter in a comment line of its own", "// set up the sh", "x", true},
            {"Enter in a comment line of its own", "// set up", "\n", false},
            {"a declaring word", "$sum = ", "new ", false},
            {"a closure's word changed", "$each = functio", "x", false},
            {"a letter in a property's name", "public $tot", "x", false},
            {"a letter in a class body", "public $total = 0;", " x", false},
            {"a letter in an include", "include $this->fi", "x", false},
            {"a letter in a define", "define('SHOP_", "x", false},
            {"a letter in a heredoc", "Rows of ", "x", false},
            {"a letter in a heredoc's closing label", "\nEO", "x", false},
            {"a letter in a doc comment", "/** The ro", "x", false},
            {"a letter in a method's parameters", "$count = 1", "2", false},
            {"a letter in a class header", "extends Bas", "x", false},
        });
}

// Outside every class a statement that no declaring word begins is typed in as a function body
// is; one that a declaring word begins (an import or constant list adds a name with each one
// typed), an enum's or a class's body, and the statements near the PHP tag are read.
TEST_F(DocumentInsightTest, TypingInAScriptsStatementsMovesTheDeclarations) {
    ExpectTypingRows(
        PhpScript(20000), QStringLiteral("$value15000 "),
        {
            {"a letter in a statement", "= compute_tot", "x", true},
            {"an operator", "$items[15000]", " + 2", true},
            {"Enter in a statement", "compute_total(", "\n    ", true},
            {"a statement's first letter deleted", "\n$", "\b", true},
            {"a statement typed after the last one", "\"row 15000\");", " $x = f(1);", true},
            {"a letter after a string", "\"row 15000\")", " ", false},
            {"a quote", "= ", "'", false},
        });
    ExpectTypingRows(
        PhpScript(20000), QStringLiteral("<?php"),
        {
            {"a name added to an import list", "use Order, Line ", ", Extra", false},
            {"a letter in a constant list", "PAGE = 2", "5", false},
            {"a letter in an enum's body", "case Open; ", "x", false},
            {"a letter in a class body", "public $items = []; ", "x", false},
            {"a letter in a function body", "return count($rows)", " + 1", true},
            {"a letter in a statement a declaring word begins a line above", "    Fo", "x", false},
            {"a letter in the first statement", "namespace Sho", "x", false},
        });
}

// Seeded random edits of every kind at random places, each read, then undone and read again:
// whether moved or read, the reading is the whole text's.
TEST_F(DocumentInsightTest, RandomEditsReadAsTheWholeText) {
    const quint32 seed = 20261225;
    SCOPED_TRACE("seed " + std::to_string(seed));
    TSeededRandom random(seed);
    TEasyEditSource doc;
    // Classes, then statements outside them.
    doc.Strings().SetText(PhpClasses(500) + PhpScript(5000).mid(6));
    std::shared_ptr<TDocumentInsight> insight = TDocumentInsight::ForSource(doc);
    ASSERT_TRUE(insight->Large());
    insight->Want(TDocumentInsight::ipPhp);
    ASSERT_TRUE(ReadAndWait(*insight));
    const char* const typed[] = {"x",          "total2",   " = $a->b(1, 2);",
                                 "\n        ", "->",       "$",
                                 "'",          "\"",       "{",
                                 "}",          "// note",  "/*",
                                 "*/",         "#",        "\\",
                                 "?>",         "<<<EOT\n", "EOT",
                                 "function ",  "new ",     "class ",
                                 "define",     "include ", "public ",
                                 "fn",         "use "};
    const int kinds = int(std::size(typed)) + 3;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TEasyStrings& lines = doc.Strings();
        const int line = random(lines.Count());
        doc.JumpTo(random(lines.GetLength(line) + 1), line);
        const int kind = random(kinds);
        if (kind < int(std::size(typed)))
            doc.InsertString(QString::fromLatin1(typed[kind]));
        else if (kind == kinds - 3)
            doc.DeleteString(1 + random(3));
        else if (kind == kinds - 2)
            doc.JoinStrings();
        else
            doc.BreakString();
        for (const bool undone : {false, true}) {
            SCOPED_TRACE(undone ? "undone" : "edited");
            if (undone)
                doc.Undo();
            insight->Php();
            ASSERT_TRUE(ReadAndWait(*insight));
            ExpectAsAWholeReading(*insight, doc);
        }
    }
    EXPECT_GT(insight->MovedReadings(), 0);
}
