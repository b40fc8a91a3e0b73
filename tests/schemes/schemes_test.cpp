// Checks of the shipped highlighter rule files: every file compiles cleanly and yields the
// token names the rest of the program looks up, every sample highlights as its reviewed dump
// says, and real-world code from Debian packages highlights without running away, the same
// whether a line is highlighted in one pass over the file or again on its own.

#include "editor/model/easyparser.h"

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

QString ParsersDir() { return SourceDir + QStringLiteral("/data/parsers/"); }
QString SamplesDir() { return QStringLiteral(CORVEL_TEST_DATA "/samples/"); }
QString ExpectedDir() { return QStringLiteral(CORVEL_TEST_DATA "/expected/"); }

const QStringList AllSchemes = {
    "HTMLParser", "ASPParser", "PHPParser", "CSSParser", "PerlParser", "TxtParser",
    "JSParser", "VBSParser", "XMLParser", "WMLParser", "SqlParser", "eRubyParser",
    "AspNetVBParser", "AspNetCSParser", "CsNetParser", "SmartyParser", "RubyParser",
    "PythonParser", "ApacheParser", "LessParser", "SassParser", "TwigParser",
    "MarkdownParser"};

QString ReadText(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList SplitLines(QString Text)
{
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
                      bool& IsOpening, bool& IsClosing)
{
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

std::unique_ptr<TEasyParser> LoadScheme(const QString& Name)
{
    auto p = std::make_unique<TEasyParser>();
    p->SetRulesText(ReadText(ParsersDir() + Name + QStringLiteral(".dat")));
    p->JsxLookaheadFunction = TestJsxLookahead;
    return p;
}

struct THighlighted {
    std::vector<std::vector<TEasyTokenRun>> Runs;
    std::vector<TEasyParserLineState> StartStates; // state at the start of each line
    TEasyParserLineState EndState;
    bool BudgetExhausted = false;
    int BudgetLine = -1;
};

THighlighted HighlightAll(const TEasyParser& P, const QStringList& Lines)
{
    THighlighted h;
    TEasyParserLineState st = P.InitialLineState();
    h.Runs.resize(Lines.size());
    for (int i = 0; i < Lines.size(); ++i) {
        h.StartStates.push_back(st);
        TEasyHighlightStats stats;
        stats.Budget = TEasyParser::LineStepBudget(int(Lines[i].size()));
        P.HighlightLine(Lines[i], st, &h.Runs[i], &stats);
        if (stats.BudgetExhausted && !h.BudgetExhausted) {
            h.BudgetExhausted = true;
            h.BudgetLine = i + 1;
        }
    }
    h.EndState = st;
    return h;
}

// Re-highlights every line on its own from the state stored for it, as a document does after
// an edit, and reports the first line whose runs or end state differ from the whole pass.
int FirstLineByLineDifference(const TEasyParser& P, const QStringList& Lines,
                              const THighlighted& Whole)
{
    for (int i = 0; i < Lines.size(); ++i) {
        TEasyParserLineState st = Whole.StartStates[i];
        std::vector<TEasyTokenRun> runs;
        P.HighlightLine(Lines[i], st, &runs, nullptr);
        const TEasyParserLineState& next =
            i + 1 < Lines.size() ? Whole.StartStates[i + 1] : Whole.EndState;
        if (runs != Whole.Runs[i] || st != next)
            return i + 1;
    }
    return 0;
}

QString Dump(const TEasyParser& P, const QStringList& Lines, const THighlighted& H)
{
    QString out;
    const QStringList& tokens = P.Tokens();
    const QStringList& states = P.States();
    for (int i = 0; i < Lines.size(); ++i) {
        out += QStringLiteral("%1: %2\n").arg(i + 1).arg(Lines[i]);
        for (const TEasyTokenRun& r : H.Runs[i]) {
            const QString name =
                r.Token >= 0 && r.Token < tokens.size() ? tokens[r.Token] : QStringLiteral("-");
            QString text = Lines[i].mid(r.Start, r.Length);
            text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
            out += QStringLiteral("    %1 \"%2\"\n").arg(name, text);
        }
        const int s = i + 1 < Lines.size() ? H.StartStates[i + 1].State : H.EndState.State;
        out += QStringLiteral("    -> %1\n")
                   .arg(s >= 0 && s < states.size() ? states[s] : QString::number(s));
    }
    return out;
}

QString SampleFor(const QString& Scheme)
{
    const QStringList found =
        QDir(SamplesDir()).entryList({Scheme + QStringLiteral(".*")}, QDir::Files);
    return found.isEmpty() ? QString() : SamplesDir() + found.first();
}

} // namespace

// Every file compiles without a bad pattern and without a rule the compiler would drop, and
// starts with the token that unclaimed text gets.
TEST(SchemeFiles, CompileCleanly)
{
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

// The names other parts of the program look up, per file.
TEST(SchemeFiles, DeclareTheNamesTheProgramReads)
{
    const QStringList markup = {"tresword", "tunknown", "tident", "tstring", "tsymbol",
                                "tcomment", "thtmlscript", "thtmlstyle"};
    const QStringList css = {"tcssresword", "tcssproperty", "tcsssymbol", "tcssbracket",
                             "tcssstring", "tcsscomment", "tcsscolor", "tcssinteger",
                             "tcssvalue", "tcssfunction"};
    const QStringList js = {"tjsstring", "tjscomment", "tjsident", "tjsresword", "tjsinteger",
                            "tjssymbol2"};
    const QStringList php = {"tphptag", "tphpvar", "tphpstringvar", "tphpident", "tphpresword",
                             "tphpstring", "tphpcomment", "tphpsymbol"};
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
TEST(SchemeFiles, CssPropertyMarkers)
{
    const QStringList withCss = {"HTMLParser", "PHPParser", "CSSParser", "LessParser",
                                 "SassParser", "SmartyParser", "TwigParser", "ASPParser",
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

// One reviewed dump per language. CORVEL_REGENERATE=1 rewrites the dumps; review the diff.
TEST(SchemeFiles, SamplesMatchTheirDumps)
{
    const bool regenerate = qEnvironmentVariableIntValue("CORVEL_REGENERATE") == 1;
    for (const QString& name : AllSchemes) {
        SCOPED_TRACE(name.toStdString());
        const QString sample = SampleFor(name);
        ASSERT_FALSE(sample.isEmpty()) << "no sample for " << name.toStdString();
        auto p = LoadScheme(name);
        const QStringList lines = SplitLines(ReadText(sample));
        const THighlighted h = HighlightAll(*p, lines);
        EXPECT_FALSE(h.BudgetExhausted) << "line " << h.BudgetLine;
        EXPECT_EQ(FirstLineByLineDifference(*p, lines, h), 0);
        const QString dump = Dump(*p, lines, h);
        const QString expectedPath = ExpectedDir() + name + QStringLiteral(".txt");
        if (regenerate) {
            QDir().mkpath(ExpectedDir());
            QSaveFile f(expectedPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(dump.toUtf8());
            ASSERT_TRUE(f.commit());
            continue;
        }
        const QString expected = ReadText(expectedPath);
        ASSERT_FALSE(expected.isEmpty()) << "no dump; run with CORVEL_REGENERATE=1";
        if (dump != expected) {
            const QStringList a = dump.split('\n'), b = expected.split('\n');
            int i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            ADD_FAILURE() << "dump differs at dump line " << i + 1 << ":\n  got      "
                          << a.value(i).toStdString() << "\n  expected "
                          << b.value(i).toStdString();
        }
    }
}

// Real code from Debian packages: no run-away line, line by line equals whole file, and a PHP
// file ends where a closing tag takes it back to markup with nothing left on the state stack.
namespace {

struct TCorpus {
    QString Scheme;
    QStringList Files;
};

QStringList CollectFiles(const QString& Root, const QString& Pattern)
{
    QStringList out;
    QDirIterator it(Root, {Pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

TEST(SchemeFiles, RealCodeHighlightsCleanly)
{
    std::vector<TCorpus> corpora = {
        {"PHPParser", CollectFiles("/usr/share/wordpress", "*.php")},
        {"PHPParser", {"/usr/share/php/tcpdf/tcpdf.php"}},
        {"JSParser",
         {"/usr/share/javascript/jquery/jquery.js", "/usr/share/javascript/jquery/jquery.min.js"}},
        {"JSParser", CollectFiles("/usr/share/javascript/bootstrap5/js", "*.js")},
        {"CSSParser", CollectFiles("/usr/share/javascript/bootstrap5/css", "*.css")},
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
            EXPECT_FALSE(h.BudgetExhausted) << "line " << h.BudgetLine;
            EXPECT_EQ(FirstLineByLineDifference(*p, lines, h), 0);
            if (c.Scheme == QLatin1String("PHPParser")) {
                EXPECT_EQ(h.EndState.State, html)
                    << "ends in " << p->States().value(h.EndState.State).toStdString();
                EXPECT_TRUE(h.EndState.SaveStack.isEmpty());
            }
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "corpus packages not installed (scripts/install-deps.sh)";
    RecordProperty("files", checked);
    RecordProperty("ms", int(timer.elapsed()));
}
