// Script completion and parameter hints as data: a script or a page with "|" for the caret,
// the small definitions file of the fixtures, and what the request answers (the list kind and
// its context, the word the item replaces, items that must and must not be there, the hint and
// the argument at the caret). Every row runs with LF and with CR LF line breaks.
#include "language/jscompletion.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easytextaccess.h"
#include "foundation/datafiles.h"
#include "language/jsdefinitions.h"
#include "language/tests/jspage.h"
#include "language/tests/seededrandom.h"
#include "tests/support/threadcpu.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

const QString FixtureDefs =
    QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/fixtures/js_defs.ini");

struct TAnswer {
    bool Result = false;
    QString Context;
    QStringList Names;
    QString Word; // the text WordStart and WordLength cover
    int ParamIndex = 0;
    int ACType = 10;
    int LineOffset = 0;
    TPArrJsItems Items;
};

class JsCompletion : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"JSParser.dat", "HTMLParser.dat"}) {
            auto parser = std::make_unique<TEasyEditorParser>();
            QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            parser->SetRulesText(QString::fromUtf8(f.readAll()));
            ASSERT_TRUE(parser->CompileError().isEmpty());
            (name[0] == 'J' ? Js : Html) = std::move(parser);
        }
        Defs = std::make_unique<TMemDataFile>(FixtureDefs);
    }
    static void TearDownTestSuite() {
        Js.reset();
        Html.reset();
        Defs.reset();
    }
    void SetUp() override { ResetJsHintCache(); }
    void TearDown() override { ResetJsHintCache(); }

    // The request at the "|" of Marked. Beyond: columns the caret stands past the marker
    // (beyond the line's end).
    static TAnswer Ask(const QString& Marked, bool IsHtml, bool Hint, bool Forced, bool CrLf,
                       int Beyond = 0) {
        QString text = Marked;
        const qsizetype at = text.indexOf(u'|');
        text.remove(at, 1);
        const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
        const QPoint caret(int(at - lineStart) + Beyond, int(text.left(at).count(u'\n')));
        TEasyEditSource doc;
        doc.SetParser(IsHtml ? Html.get() : Js.get());
        doc.Strings().SetText(text);
        doc.Strings().SetLineBreak(CrLf ? lbCRLF : lbLF);
        TEasySourceTextAccess editor(doc);
        editor.SetCaret(caret);
        TAnswer a;
        int wordLength = 0, wordStart = 0;
        a.Result = GetJsCompletionItems(editor, IsHtml, Forced, QStringLiteral("test.html"), Hint,
                                        a.Context, *Defs, a.Items, a.ParamIndex, a.ACType,
                                        a.LineOffset, wordLength, wordStart);
        const QString all = doc.Strings().GetTextAsStr();
        a.Word = wordStart > 0 ? all.mid(wordStart - 1, wordLength) : QStringLiteral("<none>");
        for (const PTJsItem& item : a.Items)
            a.Names << item->Name;
        return a;
    }

    static std::unique_ptr<TEasyEditorParser> Js;
    static std::unique_ptr<TEasyEditorParser> Html;
    static std::unique_ptr<TMemDataFile> Defs;
};

std::unique_ptr<TEasyEditorParser> JsCompletion::Js;
std::unique_ptr<TEasyEditorParser> JsCompletion::Html;
std::unique_ptr<TMemDataFile> JsCompletion::Defs;

// Names joined by ";"; "!" before a name that must not be there.
void ExpectNames(const TAnswer& A, const char* Names, const std::string& Row) {
    for (const QString& name : QString::fromUtf8(Names).split(u';', Qt::SkipEmptyParts)) {
        if (name.startsWith(u'!'))
            EXPECT_FALSE(A.Names.contains(name.mid(1))) << Row << ": " << name.toStdString();
        else
            EXPECT_TRUE(A.Names.contains(name))
                << Row << ": " << name.toStdString() << " in " << A.Names.join(u' ').toStdString();
    }
}

const char* const FormPage = "<form name=f><input name=a type=text><input id=x name=b "
                             "type=text></form>\n<input id=pwd type=password>\n<script>\n";

TEST_F(JsCompletion, Lists) {
    const struct {
        const char* Text; // "{form}" stands for FormPage
        bool Html;
        bool Result;
        int ACType;
        const char* Context;
        const char* Word;
        const char* Names;
        bool Forced = false;
    } cases[] = {
        // The document's members with its ancestors', and the members written after
        // "document." elsewhere; the word starts after the dot.
        {"document.write('x');\ndocument.|", false, true, 10, "", "",
         "getElementById(elementId);forms;appendChild(node);addEventListener(type, listener);"
         "write();!push(...items)"},
        {"document.getEl|ementById('a')", false, true, 10, "", "getElementById('a')",
         "getElementById(elementId)"},
        // The first attempt finds no type for s, the second follows its inferred type.
        {"var s = 'abc';\ns.|", false, true, 10, "", "", "charAt(pos);length;!forms"},
        // A collection lists an array's members; an indexed form the form's, with its
        // controls.
        {"document.forms.|", false, true, 10, "", "", "push(...items);!submit()"},
        {"{form}document.forms[0].|", true, true, 10, "", "",
         "a;b;submit();click();!push(...items)"},
        {"{form}document.forms['f'].|", true, true, 10, "", "", "a;b;submit()"},
        {"{form}document.getElementById('x').|", true, true, 10, "", "",
         "value;focus();click(times);appendChild(node);!click()"},
        {"document.body.style.|", false, true, 10, "", "", "color;display"},
        // Inside the argument of getElementById: the page's ids, as strings; forms by name.
        {"{form}document.getElementById('|')", true, true, 10, "", "''", "x;pwd;!a"},
        {"{form}document.getElementsByName(\"|", true, true, 10, "", "\"", "a;b;!x"},
        {"{form}document.forms['|", true, true, 10, "", "'", "f"},
        // Markup lists: attribute names, tag names, attribute values, CSS values.
        {"{form}var el = document.getElementById('pwd');\nel.setAttribute('|", true, true, 13,
         "input", "'", ""},
        {"{form}var el = document.getElementById('pwd');\nel.setAttribute('title', '|", true, true,
         15, "input#title", "'", ""},
        {"{form}var el = document.getElementById('pwd');\nel.setAttribute('style', '|", true, true,
         16, "input", "'", ""},
        {"{form}var el = document.getElementById('pwd');\nel.getAttribute('|", true, true, 13,
         "input", "'", ""},
        {"document.getElementsByTagName('|", false, true, 14, "", "'", ""},
        {"el.style.color = 'r|';", false, true, 16, "color", "'r'", ""},
        {"el.style.display = no|", false, true, 17, "display", "no", ""},
        // A blank just typed opens nothing, unless asked for; after "=" only the keywords an
        // expression may start with.
        {"var x = |", false, false, 10, "", "<none>", ""},
        {"var x = |", false, true, 10, "", "", "document;window;Math;new;typeof;!var", true},
        {"var |", false, true, 10, "", "", "document;new;var", true},
        // After "new" the document's functions and classes, not its variables.
        {"function Foo() {}\nvar q = 1;\nvar o = new F|", false, true, 10, "", "F",
         "Foo;window;!q"},
        {"function Foo() {}\nvar q = 1;\nq|", false, true, 10, "", "q", "Foo;q;window;var"},
        // Declared members and members written after the object elsewhere.
        {"var jq = {};\njq.extend = function() {};\njq.each(1);\njq.|", false, true, 10, "", "",
         "extend;each()"},
        // "this." and ".prototype." lead to the document's own items.
        {"function Foo() {\n  this.size = 1;\n  this.|", false, true, 10, "", "",
         "size;Foo;!click()"},
        {"function Foo() {}\nFoo.prototype.bar = function() {};\nFoo.prototype.|", false, true, 10,
         "", "", "bar;!click()"},
        // An object nobody knows: only what is written after it.
        {"zz.one = 1; zz.two();\nzz.|", false, true, 10, "", "", "one;two()"},
    };
    for (const auto& c : cases) {
        QString marked = QString::fromUtf8(c.Text);
        marked.replace(QLatin1String("{form}"), QLatin1String(FormPage));
        if (c.Html)
            marked += QLatin1String("\n</script>");
        for (bool crlf : {false, true}) {
            const std::string row = c.Text + std::string(crlf ? " (CR LF)" : "");
            const TAnswer a = Ask(marked, c.Html, false, c.Forced, crlf);
            EXPECT_EQ(a.Result, c.Result) << row;
            EXPECT_EQ(a.ACType, c.ACType) << row;
            EXPECT_EQ(a.Context.toStdString(), c.Context) << row;
            if (a.Result) {
                EXPECT_EQ(a.Word.toStdString(), c.Word) << row;
            }
            ExpectNames(a, c.Names, row);
            EXPECT_EQ(a.LineOffset, 0) << row;
        }
    }
}

TEST_F(JsCompletion, ItemsComeSortedOnceAndKeepTheirKinds) {
    const TAnswer a = Ask(QStringLiteral("{}\ndocument.title; document.title;\ndocument.|"), false,
                          false, false, false);
    ASSERT_TRUE(a.Result);
    for (qsizetype i = 1; i < a.Names.size(); ++i)
        EXPECT_LE(a.Names[i - 1].compare(a.Names[i], Qt::CaseInsensitive), 0)
            << a.Names[i - 1].toStdString() << " " << a.Names[i].toStdString();
    EXPECT_EQ(a.Names.count(QStringLiteral("title")), 1);
    for (const PTJsItem& item : a.Items) {
        if (item->Name == u"getElementById(elementId)") {
            EXPECT_EQ(item->ItemType, jitBuiltInFunc);
            EXPECT_EQ(item->Text, QStringLiteral("%HTMLElement%"));
            EXPECT_EQ(item->Formatting, QStringLiteral("#BOLD#"));
        }
        if (item->Name == u"appendChild(node)") {
            EXPECT_TRUE(item->Formatting.isEmpty()) << "inherited from a base interface";
        }
    }
    // The caret beyond the end of its line.
    const TAnswer beyond = Ask(QStringLiteral("document.|"), false, false, false, false, 3);
    EXPECT_TRUE(beyond.Result);
    EXPECT_EQ(beyond.LineOffset, 3);
}

TEST_F(JsCompletion, ParameterHints) {
    const struct {
        const char* Text;
        bool Result;
        int ParamIndex;
        const char* Hint;
    } cases[] = {
        {"function bar(a, b) {}\nbar(1, |", true, 1, "bar(a, b)"},
        {"function bar(a, b) {}\nbar(|", true, 0, "bar(a, b)"},
        {"Math.max(1, |", true, 1, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        {"Math.max(1|, 2)", true, 0, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        // Commas and brackets inside strings, objects and nested calls are not the call's.
        {"Math.max('a,b', |", true, 1, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        {"Math.max(')', |", true, 1, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        {"Math.max({a: 1, b: 2}, |", true, 1, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        {"Math.max(Math.foo(1, 2), (3 + 4), |", true, 2,
         "max(a, b)\r\n[Math] The larger. Returns: Number"},
        {"Math.max(1, Math.foo(2, |", true, 1, "foo(a, b)\r\n[Math] Does foo Returns: Number"},
        // The type followed through the page's elements and the definitions.
        {"document.getElementById('q').setAttribute('a', |", true, 1,
         "setAttribute(name, value)\r\n[HTMLElement] Sets an attribute. Returns: void"},
        {"var s = 'x';\ns.charAt(|", true, 0,
         "charAt(pos)\r\n[String] A character. Returns: String"},
        // An object no type is known for: the member of any global object.
        {"zz.max(1, |", true, 1, "max(a, b)\r\n[Math] The larger. Returns: Number"},
        // A parameter list, a grouping parenthesis, a block: no call.
        {"function (a, |", false, 0, ""},
        {"(1, |", false, 0, ""},
        {"function f() { x(1);\n  |", false, 0, ""},
        {"nothing(|", false, 0, ""},
    };
    for (const auto& c : cases) {
        for (bool crlf : {false, true}) {
            const std::string row = c.Text + std::string(crlf ? " (CR LF)" : "");
            const TAnswer a = Ask(QString::fromUtf8(c.Text), false, true, false, crlf);
            EXPECT_EQ(a.Result, c.Result) << row;
            EXPECT_EQ(a.Context.toStdString(), c.Hint) << row;
            if (c.Result) {
                EXPECT_EQ(a.ParamIndex, c.ParamIndex) << row;
            }
            EXPECT_TRUE(a.Items.empty()) << row;
        }
    }
}

TEST_F(JsCompletion, AHintReachesBackLessThan5000Characters) {
    for (const int gap : {4990, 4998, 4999, 20000}) {
        const QString text = QStringLiteral("function bar(a, b) {}\nbar(") + QString(gap, u'x') +
                             QStringLiteral("|");
        const TAnswer a = Ask(text, false, true, false, false);
        EXPECT_EQ(a.Result, gap < 4999) << gap;
    }
    const QString far = QStringLiteral("Math.max(1, ") + QString(6000, u' ') + QStringLiteral("|");
    EXPECT_FALSE(Ask(far, false, true, false, false).Result);
}

TEST_F(JsCompletion, EventAttributes) {
    TEasyEditSource doc;
    doc.SetParser(Html.get());
    const QString marked =
        QStringLiteral("<script>function go(n) {}\nvar count = 0;\ndocument.hello();</script>\n"
                       "<p onclick=\"document.he|(1)\">");
    QString text = marked;
    const qsizetype at = text.indexOf(u'|');
    text.remove(at, 1);
    doc.Strings().SetText(text);
    TEasySourceTextAccess editor(doc);
    const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
    editor.SetCaret(QPoint(int(at - lineStart), int(text.left(at).count(u'\n'))));
    QString word;
    int wordStart = 0, wordLength = 0;
    TPArrJsItems items;
    ASSERT_TRUE(GetJsStringContext(editor, word, wordStart, QString(), items, wordLength));
    EXPECT_EQ(word, QStringLiteral("he(1)"));
    EXPECT_EQ(text.mid(wordStart - 1, wordLength), word);
    QStringList names;
    for (const PTJsItem& item : items)
        names << item->Name;
    EXPECT_TRUE(names.contains(QStringLiteral("go"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("count")));
    EXPECT_TRUE(names.contains(QStringLiteral("hello()")));

    // Outside an attribute value there is no such list.
    editor.SetCaret(QPoint(3, 0));
    EXPECT_FALSE(GetJsStringContext(editor, word, wordStart, QString(), items, wordLength));
}

} // namespace

namespace {

// The real page: jQuery in a script element, a form with named fields, the shipped definitions.
// Each request stays within the bound the benchmark aims at (the best of three runs, so that a
// busy machine does not decide).
TEST_F(JsCompletion, RealPageWithJquery) {
    if (JsTestPage(QString()).isEmpty())
        GTEST_SKIP() << "libjs-jquery not installed (scripts/install-deps.sh)";
    TMemDataFile shipped(QStringLiteral(CORVEL_SOURCE_DIR "/data/javascr.ini"));
    ASSERT_TRUE(shipped.SectionExists(QStringLiteral("HTMLFormElement")));
    const struct {
        const char* Tail;
        bool Hint;
        const char* Names; // or the start of the hint
    } cases[] = {
        {"document.forms[0].|", false, "user;secret;realm;submit();action"},
        {"document.|", false,
         "getElementById(elementId: string);forms;cookie;appendChild(node: Node)"},
        {"jQuery.|", false, "extend|extend();each|each()"},
        {"document.getElementById('user').|", false, "value;select();form"},
        {"document.getElementById(|", true, "getElementById(elementId: string)\r\n[Document] "},
        // jQuery is declared inside its factory function: no hint reaches it.
        {"jQuery.each(|", true, ""},
    };
    for (const auto& c : cases) {
        const QString page = JsTestPage(QString::fromUtf8(c.Tail));
        QString text = page;
        const qsizetype at = text.lastIndexOf(u'|');
        text.remove(at, 1);
        TEasyEditSource doc;
        TEasySourceOptions options = doc.Options();
        options.Include(srUseTab);
        doc.SetOptions(options);
        doc.SetParser(Html.get());
        doc.Strings().SetText(text);
        TEasySourceTextAccess editor(doc);
        const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
        editor.SetCaret(QPoint(int(at - lineStart), int(text.left(at).count(u'\n'))));
        doc.ParseToLine(doc.Strings().Count() - 1);
        qint64 best = std::numeric_limits<qint64>::max();
        bool result = false;
        QString context;
        QStringList names;
        // The best of five runs, in the processor time of this thread: the bound is the
        // request's cost, not a busy machine's stall.
        for (int run = 0; run < 5; ++run) {
            TPArrJsItems items;
            int paramIndex = 0, acType = 10, lineOffset = 0, wordLength = 0, wordStart = 0;
            const qint64 start = ThreadCpuMs();
            result = GetJsCompletionItems(editor, true, false, QStringLiteral("page.html"), c.Hint,
                                          context, shipped, items, paramIndex, acType, lineOffset,
                                          wordLength, wordStart);
            best = std::min(best, ThreadCpuMs() - start);
            names.clear();
            for (const PTJsItem& item : items)
                names << item->Name;
        }
        EXPECT_LE(best, 80) << c.Tail;
        if (c.Hint) {
            EXPECT_EQ(result, *c.Names != 0) << c.Tail;
            EXPECT_TRUE(*c.Names ? context.startsWith(QString::fromUtf8(c.Names))
                                 : context.isEmpty())
                << c.Tail << ": " << context.toStdString();
            continue;
        }
        EXPECT_TRUE(result) << c.Tail;
        // "a|b": either name.
        for (const QString& want : QString::fromUtf8(c.Names).split(u';')) {
            bool any = false;
            for (const QString& name : want.split(u'|'))
                any = any || names.contains(name);
            EXPECT_TRUE(any) << c.Tail << ": " << want.toStdString() << " in "
                             << names.join(u' ').left(2000).toStdString();
        }
    }
    ResetJsHintCache();
}

} // namespace

namespace {

// Carets at seeded places of the real page (inside strings, comments, regular expressions,
// markup) and at places of its last lines: every request answers, in bounds.
TEST_F(JsCompletion, AnyCaretOfTheRealPage) {
    const QString page = JsTestPage(QStringLiteral("document.forms[0].|"));
    if (page.isEmpty())
        GTEST_SKIP() << "libjs-jquery not installed (scripts/install-deps.sh)";
    QString text = page;
    text.remove(text.lastIndexOf(u'|'), 1);
    TMemDataFile shipped(QStringLiteral(CORVEL_SOURCE_DIR "/data/javascr.ini"));
    TEasyEditSource doc;
    TEasySourceOptions options = doc.Options();
    options.Include(srUseTab);
    doc.SetOptions(options);
    doc.SetParser(Html.get());
    doc.Strings().SetText(text);
    TEasySourceTextAccess editor(doc);
    TSeededRandom random(33);
    const int lines = doc.Strings().Count();
    for (int round = 0; round < 60; ++round) {
        const int line = round < 50 ? random(lines) : lines - 1 - random(12);
        const int col = random(doc.Strings().GetLength(line) + 2);
        editor.SetCaret(QPoint(col, line));
        for (const bool hint : {false, true}) {
            TPArrJsItems items;
            QString context;
            int paramIndex = 0, acType = 10, lineOffset = 0, wordLength = 0, wordStart = 0;
            GetJsCompletionItems(editor, true, true, QString(), hint, context, shipped, items,
                                 paramIndex, acType, lineOffset, wordLength, wordStart);
            const int caret = editor.AccessSelStart() + 1;
            EXPECT_TRUE(acType >= 10 && acType <= 17) << round;
            EXPECT_GE(paramIndex, 0) << round;
            if (!hint) {
                EXPECT_TRUE(wordStart >= 1 && wordStart <= caret) << round << " " << wordStart;
                EXPECT_GE(wordLength, 0) << round;
                EXPECT_LE(wordStart + wordLength - 1, int(text.size()) + 1) << round;
            }
        }
    }
    ResetJsHintCache();
}

} // namespace
