// Checks of the shipped highlighter rule files: every file compiles cleanly and yields the
// token names the rest of the program looks up, every sample in samples/ highlights as its
// reviewed dump in expected/ says (the editor model's reference harness, highlightharness.h),
// and real-world code from Debian packages highlights without running away, the same whether a
// line is highlighted in one pass over the file or again on its own.

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparser.h"
#include "editor/model/tests/highlightharness.h"
#include "tests/support/corpus.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString SourceDir = QStringLiteral(CORVEL_SOURCE_DIR);

QString ParsersDir() {
    return SourceDir + QStringLiteral("/data/parsers/");
}
QString SamplesDir() {
    return SourceDir + QStringLiteral("/tests/schemes/samples/");
}
QString ExpectedDir() {
    return SourceDir + QStringLiteral("/tests/schemes/expected/");
}

const QStringList AllSchemes = {"HTMLParser",     "ASPParser",      "PHPParser",     "CSSParser",
                                "PerlParser",     "TxtParser",      "JSParser",      "VBSParser",
                                "XMLParser",      "WMLParser",      "SqlParser",     "eRubyParser",
                                "AspNetVBParser", "AspNetCSParser", "CsNetParser",   "SmartyParser",
                                "RubyParser",     "PythonParser",   "ApacheParser",  "LessParser",
                                "SassParser",     "TwigParser",     "MarkdownParser"};

QString ReadText(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList SplitLines(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = Text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A small stand-in for the application's JSX tag scanner, enough for the sample: an opening
// tag (possibly self-closing) or a closing tag must start at P.
bool TestJsxLookahead(TEasySpecialDirective Special, TSpecialParamRec& Params, QStringView P,
                      bool& IsOpening, bool& IsClosing) {
    static const QRegularExpression Open(
        QStringLiteral("^<([A-Za-z][\\w$.:-]*)(\\s+[^<>]*?)?\\s*(/?)>"));
    static const QRegularExpression Close(QStringLiteral("^</([A-Za-z][\\w$.:-]*)>"));
    if (Special & sdLookaheadJsx) {
        const QString s = P.toString();
        auto m = Open.match(s);
        if (m.hasMatch() && m.captured(1).compare(QLatin1String("script"), Qt::CaseInsensitive)) {
            IsOpening = true;
            IsClosing = !m.captured(3).isEmpty();
        } else if (Close.match(s).hasMatch()) {
            IsOpening = false;
            IsClosing = true;
        } else {
            return false;
        }
        Params.JsxIsOpeningTag.append(IsOpening);
        Params.JsxIsClosingTag.append(IsClosing);
        return true;
    }
    if (Special & sdLookaheadJsxEnded) {
        if (Params.JsxIsOpeningTag.isEmpty() || Params.JsxIsClosingTag.isEmpty())
            return false;
        Params.JsxIsOpeningTag.removeLast();
        return Params.JsxIsClosingTag.takeLast();
    }
    return false;
}

std::unique_ptr<TEasyParser> LoadScheme(const QString& Name) {
    auto p = std::make_unique<TEasyParser>();
    p->SetRulesText(ReadText(ParsersDir() + Name + QStringLiteral(".dat")));
    p->JsxLookaheadFunction = TestJsxLookahead;
    return p;
}

QString SampleFor(const QString& Scheme) {
    const QStringList found =
        QDir(SamplesDir()).entryList({Scheme + QStringLiteral(".*")}, QDir::Files);
    return found.isEmpty() ? QString() : SamplesDir() + found.first();
}

} // namespace

// Every file compiles without a bad pattern and without a rule the compiler would drop, and
// starts with the token that unclaimed text gets.
TEST(SchemeFiles, CompileCleanly) {
    for (const QString& name : AllSchemes) {
        SCOPED_TRACE(name.toStdString());
        const QString text = ReadText(ParsersDir() + name + QStringLiteral(".dat"));
        ASSERT_FALSE(text.isEmpty());
        auto p = LoadScheme(name);
        for (const TEasySchemeMessage& m : p->CompileMessages())
            ADD_FAILURE() << "line " << m.Line << ": " << m.Text.toStdString();
        ASSERT_FALSE(p->Tokens().isEmpty());
        EXPECT_EQ(p->Tokens().first(), QStringLiteral("tnone"));
        EXPECT_GE(p->GetStyleByName(QStringLiteral("twhitespace")), 0);
    }
}

// The word a double click selects, the word at the caret: punctuation ends it, "$" and "_"
// belong to names, and style sheets keep "-" inside property names.
TEST(SchemeFiles, WordsEndAtPunctuation) {
    struct TCase {
        const char* Scheme;
        const char* Line;
        int Column;
        const char* Word;
    };
    const TCase cases[] = {
        {"PHPParser", "<?php public $query_vars;", 15, "$query_vars"},
        {"PHPParser", "<?php $wp->query($args);", 7, "$wp"},
        {"PHPParser", "<?php $wp->query($args);", 11, "query"},
        {"PHPParser", "<?php foo($items, $x);", 13, "$items"},
        {"JSParser", "const $el = el.find('a');", 16, "find"},
        {"CSSParser", "a { font-size: 12px; }", 6, "font-size"},
        {"TxtParser", "Hello, world.", 9, "world"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + ": " + c.Line);
        auto parser = LoadScheme(QString::fromLatin1(c.Scheme));
        TEasyEditSource doc;
        doc.SetParser(parser.get());
        doc.Strings().SetText(QString::fromLatin1(c.Line));
        EXPECT_EQ(doc.GetTextAt(QPoint(c.Column, 0), true), QString::fromLatin1(c.Word));
        doc.SetParser(nullptr);
    }
}

// The names other parts of the program look up, per file.
TEST(SchemeFiles, DeclareTheNamesTheProgramReads) {
    const QStringList markup = {"tresword", "tunknown", "tident",      "tstring",
                                "tsymbol",  "tcomment", "thtmlscript", "thtmlstyle"};
    const QStringList css = {"tcssresword", "tcssproperty", "tcsssymbol", "tcssbracket",
                             "tcssstring",  "tcsscomment",  "tcsscolor",  "tcssinteger",
                             "tcssvalue",   "tcssfunction"};
    const QStringList js = {"tjsstring",  "tjscomment", "tjsident",
                            "tjsresword", "tjsinteger", "tjssymbol2"};
    const QStringList php = {"tphptag",     "tphpvar",    "tphpstringvar", "tphpident",
                             "tphpresword", "tphpstring", "tphpcomment",   "tphpsymbol"};
    const QStringList smarty = {"tsmtemplate", "tsmsymbol", "tsmresword1", "tsmresword2",
                                "tsmresword4", "tsmstring", "tsmscomment"};
    const struct {
        const char* Scheme;
        QStringList Names;
    } cases[] = {
        {"HTMLParser", markup + css + js},
        {"PHPParser", markup + css + js + php},
        {"SmartyParser", markup + css + js + smarty},
        {"TwigParser", markup + css + js + QStringList{"ttwstring"}},
        {"CSSParser", css},
        {"LessParser", css},
        {"SassParser", css},
        {"JSParser", js + QStringList{"tresword", "tstring", "tident", "tsymbol"}},
        {"XMLParser", {"tXMLcomment"}},
        {"MarkdownParser", {"theader", "tbold", "titalic", "tbolitalic", "tstrikethrough"}},
        {"CsNetParser", {"tcshcomment", "tcshsymbol"}},
        {"AspNetCSParser", markup + QStringList{"tcshcomment", "tcshsymbol"}},
        {"RubyParser", {"trbsymbol"}},
        {"eRubyParser", markup + QStringList{"trbsymbol"}},
        {"VBSParser", {"tvbsymbol"}},
        {"ASPParser", markup + QStringList{"tvbsymbol"}},
    };
    for (const auto& c : cases) {
        auto p = LoadScheme(QString::fromLatin1(c.Scheme));
        for (const QString& n : c.Names)
            EXPECT_GE(p->GetStyleByName(n), 0) << c.Scheme << " lacks " << n.toStdString();
    }
}

// The program writes its CSS property list between the two marker lines as rules from
// scssstyle to scssafterproperty; the states must exist before the markers.
TEST(SchemeFiles, CssPropertyMarkers) {
    const QStringList withCss = {"HTMLParser",     "PHPParser",      "CSSParser",  "LessParser",
                                 "SassParser",     "SmartyParser",   "TwigParser", "ASPParser",
                                 "AspNetVBParser", "AspNetCSParser", "eRubyParser"};
    for (const QString& name : withCss) {
        SCOPED_TRACE(name.toStdString());
        const QStringList lines = SplitLines(ReadText(ParsersDir() + name + ".dat"));
        const int open = lines.indexOf(QStringLiteral("//@@@CSS"));
        const int close = lines.indexOf(QStringLiteral("//CSS@@@"));
        ASSERT_GE(open, 0);
        ASSERT_GT(close, open);
        EXPECT_LT(lines.indexOf(QStringLiteral("State=scssstyle")), open);
        EXPECT_LT(lines.indexOf(QStringLiteral("State=scssafterproperty")), open);
        // What the program puts there must work: replace the block by one property.
        QStringList replaced = lines.mid(0, open + 1);
        replaced << QStringLiteral("scssstyle 'zz-made-up' scssafterproperty tcssresword");
        replaced += lines.mid(close);
        TEasyParser p;
        p.SetRulesText(replaced.join(QLatin1Char('\n')));
        EXPECT_TRUE(p.CompileError().isEmpty()) << p.CompileError().toStdString();
        const int style = p.States().indexOf(QStringLiteral("scssstyle"));
        TEasyParserLineState st = p.InitialLineState();
        st.State = style;
        std::vector<TEasyTokenRun> runs;
        p.HighlightLine(u"zz-made-up: 1;", st, &runs, nullptr);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(p.Tokens().value(runs.front().Token), QStringLiteral("tcssresword"));
        EXPECT_EQ(runs.front().Length, 10);
    }
}

// One reviewed dump per language, through the model's reference harness.
std::vector<THighlightSample> ShippedSamples() {
    std::vector<THighlightSample> out;
    for (const QString& name : AllSchemes)
        out.push_back({ParsersDir() + name + QStringLiteral(".dat"), SampleFor(name),
                       ExpectedDir() + name + QStringLiteral(".txt"),
                       [](TEasyParser& p) { p.JsxLookaheadFunction = TestJsxLookahead; }});
    return out;
}

INSTANTIATE_TEST_SUITE_P(SchemeFiles, HighlightSample, ::testing::ValuesIn(ShippedSamples()),
                         HighlightSampleName);

TEST(SchemeFiles, EverySchemeHasASample) {
    for (const QString& name : AllSchemes)
        EXPECT_FALSE(SampleFor(name).isEmpty()) << "no sample for " << name.toStdString();
}

// Real code from Debian packages: no run-away line, line by line equals whole file, and a PHP
// file ends where a closing tag takes it back to markup with nothing left on the state stack.
namespace {

struct TCorpus {
    QString Scheme;
    QStringList Files;
};

QStringList CollectFiles(const QString& Root, const QString& Pattern) {
    QStringList out;
    QDirIterator it(Root, {Pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

TEST(SchemeFiles, RealCodeHighlightsCleanly) {
    std::vector<TCorpus> corpora = {
        {"PHPParser", CollectFiles(CorpusPath("wordpress"), "*.php")},
        {"PHPParser", {CorpusPath("php/tcpdf/tcpdf.php")}},
        {"JSParser",
         {CorpusPath("javascript/jquery/jquery.js"),
          CorpusPath("javascript/jquery/jquery.min.js")}},
        {"JSParser", CollectFiles(CorpusPath("javascript/bootstrap5/js"), "*.js")},
        {"CSSParser", CollectFiles(CorpusPath("javascript/bootstrap5/css"), "*.css")},
    };
    int checked = 0;
    QElapsedTimer timer;
    timer.start();
    for (const TCorpus& c : corpora) {
        auto p = LoadScheme(c.Scheme);
        const int html = p->States().indexOf(QStringLiteral("shtml"));
        for (const QString& file : c.Files) {
            if (!QFile::exists(file))
                continue;
            SCOPED_TRACE(file.toStdString());
            QStringList lines = SplitLines(ReadText(file));
            if (c.Scheme == QLatin1String("PHPParser"))
                lines << QStringLiteral("?>");
            const THighlighted h = HighlightAll(*p, lines);
            EXPECT_EQ(h.BudgetLine, 0);
            // A rule that gives up at its match limit costs the whole limit and leaves the text
            // to a rule that did not mean it.
            EXPECT_EQ(h.CappedLine, 0) << h.CappedRule.toStdString();
            EXPECT_EQ(FirstLineByLineDifference(*p, lines, h), 0);
            if (c.Scheme == QLatin1String("PHPParser")) {
                EXPECT_EQ(h.End.State, html)
                    << "ends in " << p->States().value(h.End.State).toStdString();
                EXPECT_TRUE(h.End.SaveStack.isEmpty());
            }
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "corpus packages not installed (scripts/install-deps.sh)";
    RecordProperty("files", checked);
    RecordProperty("ms", int(timer.elapsed()));
}

// Numbers with long runs of digits: no rule gives up at its match limit, and the work grows
// with the length of the number, not with the ways its digits can be split up.
TEST(SchemeFiles, LongNumbersCostWorkInProportion) {
    auto p = LoadScheme(QStringLiteral("PHPParser"));
    const int php = p->States().indexOf(QStringLiteral("sphp"));
    ASSERT_GE(php, 0);
    const struct {
        const char* Head;
        const char* Tail;
    } shapes[] = {
        {"$a = 0.", ";"},   {"$a = 0.", "e5;"}, {"$a = 1_0.", ";"},
        {"$a = 0.", "_1;"}, {"$a = .", ";"},    {"$a = ", ".5;"},
        {"$a = 0.", "e_;"}, {"$a = 0x", ";"},   {"$a = 1.5e", ";"},
    };
    for (const auto& shape : shapes) {
        qint64 steps[2] = {0, 0};
        for (const int k : {0, 1}) {
            // 14 and 112 digits, as "0.00026458333333" and eight times as long.
            const QString digits = QStringLiteral("00026458333333").repeated(k == 0 ? 1 : 8);
            const QString line =
                QString::fromLatin1(shape.Head) + digits + QString::fromLatin1(shape.Tail);
            SCOPED_TRACE(line.toStdString());
            TEasyParserLineState st = p->InitialLineState();
            st.State = php;
            std::vector<TEasyTokenRun> runs;
            TEasyHighlightStats stats;
            p->HighlightLine(line, st, &runs, &stats);
            EXPECT_EQ(stats.CappedRuleLine, -1) << stats.CappedRule.toStdString();
            EXPECT_FALSE(stats.BudgetExhausted);
            steps[k] = stats.Steps;
        }
        // Eight times the digits: about eight times the work (a split-trying rule would need
        // billions of steps), with room for the parts of the line that do not grow.
        EXPECT_LT(steps[1], 12 * steps[0]) << shape.Head << "..." << shape.Tail << ": " << steps[0]
                                           << " then " << steps[1] << " steps";
    }
}
