// Completion in long documents: a request costs the lines around the caret, not the document.
// The same request in a document of 10,000 lines and in one of 1,000,000 lines (a block of code
// repeated, the caret's lines in the middle) reads at most twice the characters out of the line
// buffer (counted by ThreadWorkCounters, not timed), while the whole document's declarations
// come from the window's insight, read on its worker. And in tcpdf.php (900 KB) `$this->` still
// lists TCPDF's members once the insight has read the file.
#include "documenttesting.h"
#include "keytyping.h"

#include "documents/completion.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easypopup.h"
#include "foundation/workcounters.h"
#include "language/documentinsight.h"
#include "language/phpsource.h"
#include "shell/globalsettings.h"
#include "tests/support/corpus.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <map>

namespace {

// The time the insight may take to read a document of a million lines on a busy machine: a
// bound against a hang, not a speed.
constexpr int InsightWaitMs = 120000;

class CompletionScale : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.AutoComplete = true;
        AppSettings.PHPAutoAC = true;
    }
    void TearDown() override {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            ChildFormManager->GetChild(i)->Editor()->HidePopupListBox();
            ChildFormManager->GetChild(i)->Editor()->HidePopupHint();
        }
        CloseAll();
        DocumentTest::TearDown();
    }

    // A window holding Text with its completion installed.
    TChildForm* Window(const QString& Name, const QString& Text) {
        TChildForm* f = Open(Name, QString());
        f->Editor()->Lines().SetText(Text);
        f->Editor()->EditSource()->ClearUndoRedo();
        InstallDocumentCompletion(*f);
        return f;
    }
    // The caret at the end of the first line that ends with Line (looked for from where the
    // probe stands on, then from the start).
    static bool PlaceCaret(TChildForm* F, const QString& Line) {
        TEasyEdit& e = *F->Editor();
        const TEasyStrings& lines = e.Lines();
        const int middle = std::min(4000, lines.Count() - 1);
        for (int n = 0; n < lines.Count(); ++n) {
            const int i = (middle + n) % lines.Count();
            if (lines.GetLength(i) < Line.size() || !lines.GetStrView(i).endsWith(Line))
                continue;
            e.SetCurrentPosition(QPoint(e.EditSource()->GetRelativeChar(i, lines.GetLength(i)), i));
            F->ResetCodeDataCache();
            return true;
        }
        return false;
    }
    // Waits until the window's insight has read the document (when it reads it at all).
    static bool InsightRead(TChildForm* F) {
        TDocumentInsight& insight = TDocumentCompletion::Of(F)->Insight();
        if (!insight.Large() || !insight.Pending())
            return true;
        QEventLoop loop;
        bool done = false;
        const QMetaObject::Connection c =
            QObject::connect(&insight, &TDocumentInsight::Updated, &loop, [&] {
                done = true;
                loop.quit();
            });
        QTimer::singleShot(InsightWaitMs, &loop, &QEventLoop::quit);
        insight.ReadNow();
        if (!done && insight.Pending())
            loop.exec();
        else
            done = true;
        QObject::disconnect(c);
        return done;
    }
    // The list for Key at the caret; the characters it read out of the line buffer.
    static qint64 Request(TChildForm* F, QChar Key) {
        TEasyEdit& e = *F->Editor();
        e.HidePopupListBox();
        e.HidePopupHint();
        // The code kind at the caret is the window's own question, asked before any builder.
        F->ResetCodeDataCache();
        F->GetCodeData();
        const TWorkCounters before = ThreadWorkCounters();
        e.ExecAutoCompleteNow(Key);
        return (ThreadWorkCounters() - before).CharactersRead;
    }
    static QStringList Rows(TChildForm* F) {
        TEasyEdit& e = *F->Editor();
        if (!e.PopupListVisible())
            return {};
        QStringList rows;
        for (const TEasyRtfItem& item : e.PopupListBox()->Painter().List()) {
            QString row;
            for (const TEasyRtfInfo& run : item.Runs)
                row += run.FString;
            rows << row.simplified();
        }
        return rows;
    }
};

// Text of about Lines lines: Block repeated, Head first, Probe (the caret's lines) after about
// 5,000 lines whatever the length (the same place in a short and a long document; a first
// request highlights the lines above the caret).
QString Repeated(const QString& Head, const QString& Block, const QString& Probe, int Lines) {
    const int blockLines = int(Block.count(u'\n'));
    const int copies = std::max(1, Lines / blockLines);
    QString text;
    text.reserve(qsizetype(Block.size()) * copies + Probe.size() + Head.size());
    text += Head;
    for (int i = 0; i < copies; ++i) {
        if (i == 5000 / blockLines)
            text += Probe;
        text += Block;
    }
    return text;
}

const char* const PhpBlock =
    "class Greeter extends Base {\n"
    "    /** The name greeted. */\n"
    "    public $name = 'world';\n"
    "    protected static $count = 0;\n"
    "    const GREETING = 'Hello';\n"
    "    /** Says hello to someone, a few times. */\n"
    "    public function hello(string $who, int $times = 1): string {\n"
    "        $text = self::GREETING . ', ' . $who;\n"
    "        for ($i = 1; $i < $times; ++$i)\n"
    "            $text .= ' ' . $who;\n"
    "        return $text;\n"
    "    }\n"
    "    public static function make(): Greeter { return new Greeter(); }\n"
    "}\n"
    "function greet_all(array $names) {\n"
    "    foreach ($names as $n)\n"
    "        echo (new Greeter())->hello($n);\n"
    "}\n";

const char* const PhpProbe = "class Probe extends Base {\n"
                             "    public $label;\n"
                             "    public function speak(string $what) {}\n"
                             "    public static function create() {}\n"
                             "    public function run() {\n"
                             "        $local = new Greeter();\n"
                             "        $this->\n"
                             "        $local->\n"
                             "        $\n"
                             "        Probe::\n"
                             "        $x = greet_\n"
                             "        greet_all(\n"
                             "    }\n"
                             "}\n";

const char* const HtmlBlock = "<div class=\"card\">\n"
                              "  <h2 id=\"title\">A heading of the card</h2>\n"
                              "  <p>Some text of the card, with <a href=\"#more\">a link</a>.</p>\n"
                              "  <ul><li>one</li><li>two</li></ul>\n"
                              "</div>\n";

const char* const HtmlProbe = "<div class=\"probe\">\n"
                              "  <\n"
                              "</div>\n";

const char* const CssBlock = ".card {\n"
                             "  color: #333;\n"
                             "  margin: 0 auto;\n"
                             "  --card-gap: 4px;\n"
                             "}\n";

const char* const CssProbe = ".probe {\n"
                             "  color: \n"
                             "  margin: var(\n"
                             "}\n";

const char* const JsBlock = "function shape(width, height) {\n"
                            "  var area = width * height;\n"
                            "  return { width: width, height: height, area: area };\n"
                            "}\n";

const char* const JsProbe = "var probe = { alpha: 1, beta: 'two' };\n"
                            "probe.\n";

struct TDocumentKind {
    const char* Name; // the file name, its extension the document type
    const char* Head;
    const char* Block;
    const char* Probe;
};

const TDocumentKind Kinds[] = {
    {"scale.php", "<?php\n", PhpBlock, PhpProbe},
    {"scale.html", "<!DOCTYPE html>\n<html><body>\n", HtmlBlock, HtmlProbe},
    {"scale.css", "", CssBlock, CssProbe},
    {"scale.js", "", JsBlock, JsProbe},
};

struct TScaleCase {
    const char* Name;
    const char* File;
    const char* Line; // the caret's line ends so ("|": the caret there, else at its end)
    char Key;
    bool Hint; // a parameter hint, not a list
};

TEST_F(CompletionScale, ARequestReadsTheLinesAroundTheCaretAtAnySize) {
    const TScaleCase cases[] = {
        {"PHP members of $this", "scale.php", "$this->", '>', false},
        {"PHP members of a variable", "scale.php", "$local->", '>', false},
        {"PHP variables", "scale.php", "        $", '$', false},
        {"PHP static members", "scale.php", "Probe::", ':', false},
        {"PHP function name", "scale.php", "$x = greet_", '_', false},
        {"PHP parameter hint", "scale.php", "greet_all(", '(', true},
        {"HTML tag", "scale.html", "  <", '<', false},
        {"CSS property value", "scale.css", "  color: ", ' ', false},
        {"CSS custom property", "scale.css", "var(", '(', false},
        {"JavaScript members", "scale.js", "probe.", '.', false},
    };
    const int sizes[] = {10000, 1000000};
    std::map<std::string, qint64> read[2];
    for (int s = 0; s < 2; ++s) {
        for (const TDocumentKind& kind : Kinds) {
            const QString name = QString::fromLatin1(kind.Name);
            TChildForm* f = Window(name, Repeated(QString::fromLatin1(kind.Head),
                                                  QString::fromLatin1(kind.Block),
                                                  QString::fromLatin1(kind.Probe), sizes[s]));
            for (const TScaleCase& c : cases) {
                if (name != QLatin1String(c.File))
                    continue;
                SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(sizes[s]));
                ASSERT_TRUE(PlaceCaret(f, QString::fromLatin1(c.Line)));
                // A first request asks the insight for its part, which it reads on its worker.
                Request(f, QChar::fromLatin1(c.Key));
                ASSERT_TRUE(InsightRead(f));
                const qint64 chars = Request(f, QChar::fromLatin1(c.Key));
                TEasyEdit& e = *f->Editor();
                if (c.Hint)
                    EXPECT_TRUE(e.PopupHintVisible());
                else
                    EXPECT_TRUE(e.PopupListVisible());
                read[s][c.Name] = chars;
                e.HidePopupListBox();
                e.HidePopupHint();
            }
            f->Editor()->SetModified(false);
            f->CloseForm();
            Settle();
        }
    }
    for (const TScaleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 small = read[0][c.Name];
        const qint64 large = read[1][c.Name];
        EXPECT_GT(small, 0);
        EXPECT_LE(large, 2 * small)
            << small << " characters at 10,000 lines, " << large << " at 1,000,000";
    }
}

// tcpdf.php is a 900 KB class: its members come from the insight's reading, listed once each,
// and the chosen one goes in at the caret. The class, the method the caret stands in and the
// members looked for are what the outline of the whole file gives, whichever version of the
// file is installed.
TEST_F(CompletionScale, TcpdfMembersOfThisComeFromTheInsight) {
    QFile file(CorpusPath("php/tcpdf/tcpdf.php"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "php-tcpdf is not installed";
    QString text = QString::fromUtf8(file.readAll());
    TPhpItems outline;
    ParsePhpOutline(text, false, false, outline);
    const TPhpItem* owner = nullptr; // the largest class
    for (const TPhpItem& it : outline)
        if (it.ItemType == pitClass && (!owner || it.Length > owner->Length))
            owner = &it;
    ASSERT_NE(owner, nullptr);
    // Its members, and the method nearest the middle of the text whose body's "{" ends a line
    // with more of the body below: the caret goes on a line of its own after that "{".
    QStringList methods, properties;
    qsizetype at = -1, nearest = text.size();
    for (const TPhpItem& it : outline) {
        if (it.ClassName != owner->Name)
            continue;
        if (it.ItemType == pitProperty && !it.isStatic)
            properties << it.Name;
        if (it.ItemType != pitFunction)
            continue;
        methods << QString(it.Name).remove(u'&');
        const qsizetype open = text.indexOf(u'{', it.Start - 1);
        const qsizetype lineEnd = open < 0 ? -1 : text.indexOf(u'\n', open);
        const qsizetype distance = qAbs(it.Start - text.size() / 2);
        if (it.Length > 0 && lineEnd > open &&
            text.mid(open + 1, lineEnd - open - 1).trimmed().isEmpty() &&
            lineEnd + 1 < it.Start - 1 + it.Length - 1 && distance < nearest) {
            nearest = distance;
            at = lineEnd + 1;
        }
    }
    ASSERT_GE(at, 0) << "no method with a body in " << owner->Name.toStdString();
    ASSERT_FALSE(methods.isEmpty());
    text.insert(at, QStringLiteral("\t\t$this->\n"));
    TChildForm* f = Window(QStringLiteral("tcpdf.php"), text);
    ASSERT_TRUE(PlaceCaret(f, QStringLiteral("\t\t$this->")));
    TDocumentInsight& insight = TDocumentCompletion::Of(f)->Insight();
    ASSERT_TRUE(insight.Large());
    ASSERT_TRUE(InsightRead(f));
    ASSERT_TRUE(PlaceCaret(f, QStringLiteral("\t\t$this->")));
    Request(f, u'>');
    const QStringList rows = Rows(f);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(f->ACType, 20);
    // A row shows a member as "kind | name(params) - description".
    const auto rowOf = [&rows](const QString& Member) {
        const QRegularExpression pattern(QStringLiteral("(^|[ |])") +
                                         QRegularExpression::escape(Member));
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].contains(pattern))
                return i;
        return qsizetype(-1);
    };
    QStringList missing;
    for (const QString& method : std::as_const(methods))
        if (rowOf(method + u'(') < 0)
            missing << method;
    for (const QString& property : std::as_const(properties))
        if (rowOf(property) < 0)
            missing << property;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString() << "\n"
                                   << rows.mid(0, 20).join(u'\n').toStdString();
    // Each member once, though the window around the caret declares some of them too.
    QStringList sorted = rows;
    sorted.removeDuplicates();
    EXPECT_EQ(sorted.size(), rows.size());
    // The chosen member goes in at the caret's line.
    const QString chosen = methods[methods.size() / 2];
    const qsizetype row = rowOf(chosen + u'(');
    ASSERT_GE(row, 0);
    f->Editor()->PopupListBox()->SetSelectedIndex(int(row));
    TypeKeys(f->Editor(), QStringLiteral("{Enter}"));
    const QPoint caret = f->Editor()->CurrentPosition();
    EXPECT_EQ(f->Editor()->Lines().Get(caret.y()).trimmed(),
              QStringLiteral("$this->") + chosen + QStringLiteral("()"));
}

} // namespace
