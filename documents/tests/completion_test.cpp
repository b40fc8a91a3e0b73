// Completion and parameter hints of real document windows (the program's highlighters and data
// files): a text with the caret marked, a key or the user's request, and the list kind, the
// text an item replaces and the first items; then an item chosen through the editor's own list
// and the text and caret that result.
#include "documenttesting.h"
#include "keytyping.h"
#include "markedtext.h"

#include "documents/completion.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easypopup.h"
#include "shell/globalsettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class Completion : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.AutoComplete = true;
        AppSettings.PHPAutoAC = true;
    }
    void TearDown() override {
        ValuePickDialogs() = TValuePickDialogs();
        // The lists and hints close (and their popups are freed) before the windows go.
        for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
            ChildFormManager->GetChild(i)->Editor()->HidePopupListBox();
            ChildFormManager->GetChild(i)->Editor()->HidePopupHint();
        }
        Settle();
        DocumentTest::TearDown();
    }
    TChildForm* At(const char* File, const char* Marked) {
        TChildForm* f = Open(QString::fromLatin1(File), QString());
        LoadMarked(*f->Editor(), QString::fromUtf8(Marked));
        f->ResetCodeDataCache();
        InstallDocumentCompletion(*f);
        return f;
    }
    // The list for Key (the user's request with Forced), as the editor shows it.
    void Request(TChildForm* F, QChar Key, bool Forced) {
        F->UserForcedAC = Forced;
        F->Editor()->ExecAutoCompleteNow(Key);
    }
    // The rows the open list shows, as plain text ("(closed)" without a list).
    static QStringList Rows(TChildForm* F, int Max = 1000) {
        TEasyEdit& e = *F->Editor();
        if (!e.PopupListVisible())
            return {QStringLiteral("(closed)")};
        QStringList rows;
        const auto& items = e.PopupListBox()->Painter().List();
        for (size_t i = 0; i < items.size() && int(i) < Max; ++i) {
            QString row;
            for (const TEasyRtfInfo& run : items[i].Runs)
                row += run.FString;
            rows << row.simplified();
        }
        return rows;
    }
    static bool HasRow(TChildForm* F, const QString& Row) { return Rows(F).contains(Row); }
    // The window of one case closed, its list and hint first, without a question.
    static void Done(TChildForm* F) {
        F->Editor()->SetModified(false);
        F->Editor()->HidePopupListBox();
        F->Editor()->HidePopupHint();
        Settle();
        F->CloseForm();
        Settle();
    }
    // Chooses the row that shows Row (its plain text), as Enter would.
    static void Choose(TChildForm* F, const QString& Row) {
        TEasyEdit& e = *F->Editor();
        const int index = int(Rows(F).indexOf(Row));
        ASSERT_GE(index, 0) << Row.toStdString();
        e.PopupListBox()->SetSelectedIndex(index);
        TypeKeys(&e, QStringLiteral("{Enter}"));
    }
};

// ---- PHP ------------------------------------------------------------------------------------

const char* const PhpClass = "<?php\nclass Greeter {\n    public $name;\n"
                             "    /** Says hello. */\n"
                             "    public function hello(string $who, int $times = 1): string {}\n"
                             "    private function secret() {}\n"
                             "    public function run() {\n        ";

TEST_F(Completion, PhpMembersVariablesAndClassesFromTheCaret) {
    struct Case {
        const char* Name;
        const char* Text; // appended to PhpClass
        char Key;
        bool Forced;
        int ACType;
        const char* Row;    // a row the list must show
        const char* Choose; // the row chosen
        const char* After;  // the end of the text after the choice, "|" the caret
    } cases[] = {
        {"members of $this", "$this->|\n    }\n}", '>', false, 20, "string | hello() - Says hello.",
         "string | hello() - Says hello.", "$this->hello(|)\n    }\n}"},
        {"a property without parentheses", "$this->|\n    }\n}", '>', false, 20, "| $name",
         "| $name", "$this->name|\n    }\n}"},
        {"variables without their $", "$n = 1; $|\n    }\n}", '$', false, 18, "$name", "$n",
         "$n = 1; $n|\n    }\n}"},
        {"a $ typed before a name: the name is replaced", "$num = 1; $|nu;\n    }\n}", '$', false,
         18, "$num", "$num", "$num = 1; $num|;\n    }\n}"},
        {"a $ on its own before ]", "$n = [1]; $m = [$|];\n    }\n}", '$', false, 18, "$n", "$n",
         "$m = [$n|];\n    }\n}"},
        {"classes after new, qualified", "$g = new Gree|\n    }\n}", ' ', true, 22, "\\Greeter",
         "\\Greeter", "$g = new \\Greeter()|\n    }\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = At("a.php", (QByteArray(PhpClass) + c.Text).constData());
        Request(f, QChar::fromLatin1(c.Key), c.Forced);
        EXPECT_EQ(f->ACType, c.ACType);
        EXPECT_TRUE(HasRow(f, QString::fromUtf8(c.Row))) << Rows(f).join(u'\n').toStdString();
        Choose(f, QString::fromUtf8(c.Choose));
        const std::string text = ShowMarked(*f->Editor());
        EXPECT_TRUE(QString::fromStdString(text).endsWith(QString::fromUtf8(c.After))) << text;
        Done(f);
    }
}

// The variable list opened by a "$" typed before a name stands at the first variable that the
// name begins, as it does when the name was typed after the "$".
TEST_F(Completion, PhpVariableListStandsAtTheNameAfterTheDollar) {
    for (const char* text : {"<?php\n$apple = 1; $melon = 2; $pear = 3;\necho $|mel;",
                             "<?php\n$apple = 1; $melon = 2; $pear = 3;\necho $mel|;"}) {
        SCOPED_TRACE(text);
        TChildForm* f = At("a.php", text);
        Request(f, u'$', false);
        EXPECT_EQ(f->ACType, 18);
        const QStringList rows = Rows(f);
        ASSERT_TRUE(rows.contains(QStringLiteral("$apple")) &&
                    rows.contains(QStringLiteral("$pear")));
        EXPECT_EQ(f->Editor()->PopupListBox()->GetSelectedIndex(),
                  rows.indexOf(QStringLiteral("$melon")));
        Done(f);
    }
}

// After `new` the built-in classes come from "%objects" (image 13), not the interfaces that
// have sections of their own; the document's classes have image 12.
TEST_F(Completion, PhpBuiltInClassesAfterNew) {
    TChildForm* f = At("a.php", "<?php\nclass Mine {}\n$x = new |");
    Request(f, u' ', true);
    EXPECT_EQ(f->ACType, 22);
    const TCompletionItems& items = TDocumentCompletion::Of(f)->Items;
    auto image = [&items](const char* Code) {
        const qsizetype at = items.Codes.indexOf(QString::fromLatin1(Code));
        return at < 0 ? -2 : items.Images[size_t(at)];
    };
    EXPECT_EQ(image("ArrayObject"), 13);
    EXPECT_EQ(image("DateTimeImmutable"), 13);
    EXPECT_EQ(image("Random\\\\Randomizer"), 13);
    EXPECT_EQ(image("Mine"), 12);
    EXPECT_EQ(image("ArrayAccess"), -2);
    EXPECT_EQ(image("Countable"), -2);
    EXPECT_EQ(items.Codes.count(QStringLiteral("ArrayObject")), 1);
    f->Editor()->SetModified(false);
}

// The built-in functions and constants are read once; a request cut down to a prefix leaves
// the kept list whole for the next one.
TEST_F(Completion, PhpPlainWordsCutACopyOfTheKeptList) {
    ResetPhpCompletionCaches();
    TChildForm* f = At("a.php", "<?php\nstr_rep|");
    Request(f, u'p', false);
    EXPECT_EQ(f->ACType, 19);
    const QStringList rows = Rows(f);
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows.contains(QStringLiteral(
        "array│string | str_replace(array│string $search, array│string $replace, array│string "
        "$subject, &$count = null)")))
        << rows.join(u'\n').toStdString();
    const qsizetype kept = PhpWordCacheCodes().size();
    EXPECT_GT(kept, 1500);
    EXPECT_TRUE(PhpWordCacheCodes().contains(QStringLiteral("array_map")));
    EXPECT_TRUE(PhpWordCacheCodes().contains(QStringLiteral("PHP_VERSION")));
    Choose(f, rows.at(rows.indexOf(QRegularExpression(QStringLiteral(".*str_replace.*")))));
    EXPECT_EQ(ShowMarked(*f->Editor()), "<?php\nstr_replace(|)");
    // A second request, another prefix: the kept list still holds everything.
    f->Editor()->HidePopupHint();
    LoadMarked(*f->Editor(), QStringLiteral("<?php\narray_ma|"));
    f->ResetCodeDataCache();
    Request(f, u'a', false);
    EXPECT_EQ(PhpWordCacheCodes().size(), kept);
    EXPECT_TRUE(Rows(f).join(u'\n').contains(QStringLiteral("array_map")));
    f->Editor()->SetModified(false);
}

// ---- parameter hints ----------------------------------------------------------------------------

TEST_F(Completion, ParameterHintsBoldTheArgumentAtTheCaret) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Marked;
        bool Shown;
        const char* Contains; // in the hint's RTF
    } cases[] = {
        {"built-in, first argument", "a.php", "<?php\nstr_replace(|", true,
         "{\\b array\xe2\x94\x82string $search,}"},
        {"built-in, third argument", "a.php", "<?php\nstr_replace($a, $b, |", true,
         "{\\b  array\xe2\x94\x82string $subject,}"},
        {"grey class line", "a.php", "<?php\nstrlen(|", true, "class: PHP built-in"},
        {"method of $this", "a.php",
         "<?php\nclass A {\n  function go(int $x, $y) {}\n  function t() { $this->go(1, |", true,
         "{\\b  $y}"},
        {"constructor", "a.php",
         "<?php\nclass Box {\n  function __construct(array $items) {}\n}\n$b = new Box(|", true,
         "__construct"},
        {"inside a comment", "a.php", "<?php\n// strlen(|\n", false, ""},
        {"script", "a.html", "<script>\ndocument.getElementById(|\n</script>", true,
         "{\\b elementId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = At(c.File, c.Marked);
        TDocumentCompletion* completion = TDocumentCompletion::Of(f);
        QString hint;
        bool allow = false;
        completion->EditorDisplayHint(hint, u'(', allow);
        EXPECT_EQ(allow, c.Shown) << hint.toStdString();
        if (c.Shown) {
            EXPECT_TRUE(hint.contains(QString::fromUtf8(c.Contains))) << hint.toStdString();
        }
        Done(f);
    }
}

// The built-in signatures the hints show ("data/phpfunc.ini", generated from php's reflection)
// against what the installed php tells of the same functions (php --rf), for functions spread
// over the table.
TEST_F(Completion, PhpFunctionTableAgreesWithPhp) {
    if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
        GTEST_SKIP() << "php is not installed";
    ResetPhpCompletionCaches();
    const QStringList& table = PhpFunctionTable();
    ASSERT_GT(table.size(), 1000);
    static const QRegularExpression parameter(
        QStringLiteral("Parameter #\\d+ \\[ <(?:required|optional)> (.*) \\]$"));
    static const QRegularExpression returns(QStringLiteral("- Return \\[ (.*) \\]$"));
    int compared = 0;
    for (int i = 0; i < 40; ++i) {
        const QString& line = table[i * table.size() / 40];
        const QString name = line.left(line.indexOf(u'='));
        const QString signature = line.mid(line.indexOf(u'=') + 1);
        QProcess php;
        php.start(QStringLiteral("php"), {QStringLiteral("--rf"), name});
        ASSERT_TRUE(php.waitForFinished(10000));
        const QString out = QString::fromUtf8(php.readAllStandardOutput());
        // A function of an extension this php lacks is not compared.
        if (php.exitCode() != 0 || !out.contains(QStringLiteral("function ") + name))
            continue;
        QStringList params;
        QString result;
        for (const QString& l : out.split(u'\n')) {
            if (const auto m = parameter.match(l.trimmed()); m.hasMatch())
                params << m.captured(1);
            else if (const auto r = returns.match(l.trimmed()); r.hasMatch())
                result = r.captured(1);
        }
        const QString expected = (result.isEmpty() ? QString() : result + u' ') + name + u'(' +
                                 params.join(QStringLiteral(", ")) + u')';
        EXPECT_EQ(signature.toStdString(), expected.toStdString());
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

// A shown hint follows the caret: "," moves the bold argument from the kept text, leaving the
// call hides it.
TEST_F(Completion, ShownHintFollowsTheCaret) {
    TChildForm* f = At("a.php", "<?php\nstr_replace(|");
    ChildFormManager->SetActiveChild(f);
    f->Editor()->ExecAutoCompleteNow(u'(');
    ASSERT_TRUE(f->Editor()->PopupHintVisible());
    EXPECT_TRUE(f->Editor()->PopupHint()->Caption().contains(QStringLiteral("{\\b array")));
    // The kept text is used from now on: a changed table would not be seen.
    f->HintCache = QStringLiteral("cached(int $one, int $two)");
    TypeKeys(f->Editor(), QStringLiteral("1,"));
    f->RefreshActiveParamHint();
    EXPECT_TRUE(f->Editor()->PopupHint()->Caption().contains(QStringLiteral("{\\b  int $two}")))
        << f->Editor()->PopupHint()->Caption().toStdString();
    TypeKeys(f->Editor(), QStringLiteral("2);"));
    f->RefreshActiveParamHint();
    EXPECT_FALSE(f->Editor()->PopupHintVisible());
    f->Editor()->SetModified(false);
}

// A script hint shown is refreshed from its kept signature while the caret stays in the call:
// the bold argument is the one a fresh hint would make bold, commas in strings and object
// literals not counted.
TEST_F(Completion, ScriptHintRefreshMatchesAFreshHint) {
    TChildForm* f = At("a.html", "<script>\nfunction greet(one, two, three) {}\n"
                                 "greet('a,b', {x: 1, y: f(2, 3)}, |);\n</script>");
    ChildFormManager->SetActiveChild(f);
    TEasyEdit& e = *f->Editor();
    TDocumentCompletion& completion = *TDocumentCompletion::Of(f);
    const QPoint start = e.CurrentPosition();
    const QString text = e.Lines().GetStr(start.y());
    for (const char* place : {"a,", "b'", "{x", "1,", "3)", "}", ", ", ");"}) {
        SCOPED_TRACE(place);
        // The hint of the call, shown where it was asked for, then the caret moved.
        e.SetCurrentPosition(start);
        if (!e.PopupHintVisible())
            e.ExecAutoCompleteNow(u',');
        ASSERT_TRUE(e.PopupHintVisible());
        const qsizetype at = text.indexOf(QString::fromLatin1(place));
        ASSERT_GE(at, 0);
        e.SetCurrentPosition(QPoint(int(at) + 1, start.y()));
        completion.RefreshActiveParamHint();
        const QString shown = e.PopupHintVisible() ? e.PopupHint()->Caption() : QString();
        QString fresh;
        bool allow = false;
        completion.JsParamHint(fresh, u',', allow);
        // Where the analysis gives none (inside the object literal) the hint goes; in the
        // inner call it is that call's.
        EXPECT_EQ(shown.toStdString(), fresh.toStdString());
    }
    f->Editor()->SetModified(false);
}

// ---- JavaScript -------------------------------------------------------------------------------

TEST_F(Completion, ScriptMembersAndMarkupNamesInScriptStrings) {
    TChildForm* f = At("a.html", "<script>\ndocument.|\n</script>");
    Request(f, u'.', false);
    EXPECT_EQ(f->ACType, 10);
    const QString rows = Rows(f).join(u'\n');
    EXPECT_TRUE(rows.contains(QStringLiteral("| getElementById (elementId: string) - HTMLElement")))
        << rows.toStdString();
    Choose(f, QStringLiteral("| getElementById (elementId: string) - HTMLElement"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "<script>\ndocument.getElementById(|)\n</script>");
    // The element lookups open the list again (the page's ids) instead of the hint.
    EXPECT_TRUE(f->Editor()->AutoCompleteTimerActive());
    Done(f);

    // "." inside a string opens nothing unless asked for.
    f = At("a.js", "var s = 'document.|';");
    Request(f, u'.', false);
    EXPECT_FALSE(f->Editor()->PopupListVisible());
    f->Editor()->SetModified(false);
}

// ---- CSS ----------------------------------------------------------------------------------------

TEST_F(Completion, CssPropertiesValuesPicksAndImportant) {
    TChildForm* f = At("a.css", "a {\n  col|\n}");
    Request(f, u' ', true);
    EXPECT_EQ(f->ACType0, 0);
    EXPECT_TRUE(HasRow(f, QStringLiteral("color")));
    // Prefixed properties come after the others.
    const QStringList props = Rows(f);
    EXPECT_LT(props.indexOf(QStringLiteral("color")),
              props.indexOf(QStringLiteral("-webkit-box-shadow")));
    Choose(f, QStringLiteral("color"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "a {\n  color: |\n}");
    // The value list follows.
    EXPECT_TRUE(f->Editor()->AutoCompleteTimerActive());

    // Values: the picks on top, "!important" last; a shorthand's picks of all its parts first.
    // The picks are offered where their dialogs exist: these accept whatever they are given.
    ValuePickDialogs().PickCssColor = [](QString&, const QString&, const QString&) { return true; };
    ValuePickDialogs().EditNumValue = [](QString&, int, const QString&, bool) { return true; };
    ValuePickDialogs().SelectCssFont = [](QString&) { return true; };
    struct Case {
        const char* Marked;
        const char* First;
        const char* Contains;
    } cases[] = {
        {"a {\n  color: |\n}", "Choose Color...", "rebeccapurple"},
        {"a {\n  margin: |\n}", "Length...", "auto"},
        {"a {\n  border-style: |\n}", "none", "dashed"},
        {"a {\n  font-family: |\n}", "Choose Font...", "monospace"},
        {"a {\n  background-image: |\n}", "Choose Image...", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Marked);
        LoadMarked(*f->Editor(), QString::fromLatin1(c.Marked));
        f->ResetCodeDataCache();
        Request(f, u' ', false);
        const QStringList rows = Rows(f);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first(), QString::fromLatin1(c.First)) << rows.join(u' ').toStdString();
        EXPECT_TRUE(rows.contains(QString::fromLatin1(c.Contains)))
            << rows.join(u' ').toStdString();
        EXPECT_EQ(rows.last(), QStringLiteral("!important"));
        f->Editor()->HidePopupListBox();
    }
    f->Editor()->SetModified(false);
}

// A pick opens its dialog: OK inserts the dialog's value, a cancelled one leaves the text.
TEST_F(Completion, ValuePicksRunTheirDialogs) {
    QString asked;
    ValuePickDialogs().EditNumValue = [&](QString& Value, int Kind, const QString& Units, bool) {
        asked = QString::number(Kind) + u' ' + Units;
        Value = QStringLiteral("12px");
        return true;
    };
    TChildForm* f = At("a.css", "a {\n  width: |\n}");
    Request(f, u' ', false);
    Choose(f, QStringLiteral("Length..."));
    EXPECT_EQ(asked.left(4), QStringLiteral("1 px"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "a {\n  width: 12px;|\n}");
    // A cancelled colour dialog leaves the text as it was, without a ";".
    ValuePickDialogs().PickCssColor = [](QString&, const QString&, const QString&) {
        return false;
    };
    LoadMarked(*f->Editor(), QStringLiteral("a {\n  color: |\n}"));
    f->ResetCodeDataCache();
    Request(f, u' ', false);
    Choose(f, QStringLiteral("Choose Color..."));
    EXPECT_EQ(ShowMarked(*f->Editor()), "a {\n  color: |\n}");
    f->Editor()->SetModified(false);
}

// An image outside the document's folder tree goes in as its file address.
TEST_F(Completion, ChosenImageIsRelativeOrAFileAddress) {
    QTemporaryDir other;
    const QString image = other.filePath(QStringLiteral("pic one.png"));
    ValuePickDialogs().OpenFile = [&](bool Pictures, const QString&) {
        EXPECT_TRUE(Pictures);
        return image;
    };
    TChildForm* f = At("a.css", "a {\n  background-image: |\n}");
    f->FName = Box.Path(QStringLiteral("docs/a.css"));
    ChildFormManager->SetActiveChild(f);
    Request(f, u' ', false);
    Choose(f, QStringLiteral("Choose Image..."));
    const QString text = QString::fromStdString(ShowMarked(*f->Editor()));
    const QString relative = QDir(Box.Path(QStringLiteral("docs"))).relativeFilePath(image);
    // A relative way exists on one file system; the address form is for none.
    EXPECT_TRUE(text.contains(QStringLiteral("url(") + relative + u')') ||
                text.contains(QStringLiteral("url(file:///")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("file:////")));
    f->Editor()->SetModified(false);
}

// ---- markup and Smarty --------------------------------------------------------------------------

TEST_F(Completion, MarkupTagsAttributesAndValues) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Marked;
        char Key;
        const char* Row;
        const char* After; // the text after choosing Row
    } cases[] = {
        {"tag names", "a.html", "<body>\n<d|", '<', "div", "<body>\n<div|"},
        {"tag names before text", "a.html", "<p>\n<d| x", '<', "div", "<p>\n<div| x"},
        {"closing tags", "a.html", "<div>\n</|", '/', "div", "<div>\n</div>|"},
        {"attribute names", "a.html", "<div cla|>", ' ', "class", "<div class=\"|\">"},
        {"a Boolean attribute", "a.html", "<input |>", ' ', "disabled",
         "<input disabled=\"disabled\"|>"},
        {"listed values", "a.html", "<a target=|>", '=', "_blank", "<a target=\"_blank\"|>"},
        {"svg element names", "a.svg", "<svg>\n<circ|", '<', "circle", "<svg>\n<circle|"},
        {"properties in a style attribute", "a.html", "<p style=\"col|\">", ' ', "color",
         "<p style=\"color: |\">"},
        {"svg attribute names", "a.svg", "<svg>\n<circle |", ' ', "cx", "<svg>\n<circle cx=\"|\""},
        {"an svg attribute shown lower-case goes in as written", "a.html", "<svg |>", ' ',
         "viewbox", "<svg viewBox=\"|\">"},
        {"svg attributes every element has", "a.html", "<svg><rect fi|", ' ', "fill-rule",
         "<svg><rect fill-rule=\"|\""},
        {"svg keyword values", "a.svg", "<svg>\n<path stroke-linecap=|", '=', "round",
         "<svg>\n<path stroke-linecap=\"round\"|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = At(c.File, c.Marked);
        Request(f, QChar::fromLatin1(c.Key), true);
        EXPECT_TRUE(HasRow(f, QString::fromLatin1(c.Row))) << Rows(f, 20).join(u' ').toStdString();
        Choose(f, QString::fromLatin1(c.Row));
        EXPECT_EQ(ShowMarked(*f->Editor()), c.After);
        Done(f);
    }
}

// What each builder lists at the caret: the kind, and a row that must (or must not) be there.
TEST_F(Completion, ListsOfEachBuilder) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Marked;
        char Key;
        int ACType;
        const char* Has;    // a row (plain text) that contains this; "" none
        const char* HasNot; // no row contains this; "" no such check
    } cases[] = {
        {"the form ids of the page", "a.html",
         "<form id=\"login\"></form><form id=\"find\"></form>\n<input form=|>", '=', 2, "login",
         ""},
        {"form ids only for form controls", "a.html", "<form id=\"login\"></form>\n<div form=|>",
         '=', 2, "", "login"},
        {"the page's script items in an event attribute", "a.html",
         "<script>function greet() {}</script>\n<button onclick=\"gr|\">", ' ', 10, "greet", ""},
        {"classes of the page's style sheet, inside the value's quotes", "a.html",
         "<style>.box { color: red; }</style>\n<div class=\"|\">", ' ', 0, "box", ""},
        {"Smarty attributes", "a.tpl", "{foreach |}", ' ', 30, "from", ""},
        {"tag names in a script string", "a.html",
         "<script>\ndocument.getElementsByTagName('|');\n</script>", '\'', 14, "div", ""},
        {"nothing in a script comment", "a.js", "// document.|", '.', 0, "", ""},
        {"classes after extends", "a.php", "<?php\nclass Mine extends |", ' ', 33, "Exception",
         "ArrayAccess"},
        {"traits after use in a class", "a.php", "<?php\ntrait Greets {}\nclass Mine {\n    use |",
         ' ', 34, "Greets", ""},
        {"names after use outside a class", "a.php",
         "<?php\nnamespace App\\Models;\nclass User {}\n\nnamespace App;\n\nuse |", ' ', 35, "User",
         ""},
        {"an alias of a namespace", "a.php",
         "<?php\nnamespace App\\Models;\nclass User {}\nnamespace App;\n"
         "use App\\Models as M;\n$u = new |",
         ' ', 22, "M\\User", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = At(c.File, c.Marked);
        Request(f, QChar::fromLatin1(c.Key), true);
        const QString rows = Rows(f).join(u'\n');
        if (c.ACType != 0) {
            EXPECT_EQ(f->ACType, c.ACType);
        }
        if (*c.Has) {
            EXPECT_TRUE(rows.contains(QString::fromUtf8(c.Has))) << rows.left(600).toStdString();
        } else if (!*c.HasNot) {
            EXPECT_FALSE(f->Editor()->PopupListVisible()) << rows.left(600).toStdString();
        }
        if (*c.HasNot) {
            EXPECT_FALSE(rows.contains(QString::fromUtf8(c.HasNot)))
                << rows.left(600).toStdString();
        }
        Done(f);
    }
}

// A required attribute is shown bold; the list's code strings carry the Boolean and no-value
// marks of the definitions.
TEST_F(Completion, RequiredAttributesBoldAndBooleanMarks) {
    TChildForm* f = At("a.html", "<img |>");
    Request(f, u' ', true);
    const TCompletionItems& items = TDocumentCompletion::Of(f)->Items;
    const qsizetype src = items.Codes.indexOf(QStringLiteral("src"));
    ASSERT_GE(src, 0);
    EXPECT_EQ(items.Display[src], QStringLiteral("{\\rtf\\b src }"));
    const qsizetype width = items.Codes.indexOf(QStringLiteral("width"));
    ASSERT_GE(width, 0);
    EXPECT_EQ(items.Display[width], QStringLiteral("width"));
    EXPECT_TRUE(items.Codes.contains(QStringLiteral("#bool#ismap")));
    f->Editor()->SetModified(false);
}

TEST_F(Completion, SmartyTagsAttributesAndModifiersInReverseOrder) {
    TChildForm* f = At("a.tpl", "{fore|");
    Request(f, u'{', true);
    EXPECT_EQ(f->ACType, 28);
    EXPECT_TRUE(HasRow(f, QStringLiteral("foreach")));
    f->Editor()->HidePopupListBox();
    // The modifier's bar is text here, so the caret is placed by hand.
    f->Editor()->Lines().SetText(QStringLiteral("{$title|upp}"));
    f->Editor()->SetCurrentPosition(QPoint(11, 0));
    f->ResetCodeDataCache();
    Request(f, u'|', true);
    EXPECT_EQ(f->ACType, 32);
    const QStringList rows = Rows(f);
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("wordwrap")));
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("capitalize")));
    f->Editor()->SetModified(false);
}

// Missing and malformed data files (sections including themselves, a value type naming itself,
// lines without "=", a display file shorter than its names) give short or empty lists and no
// hints, never a failure or a hang.
TEST_F(Completion, MissingOrMalformedDataFiles) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "malformed");
        QTemporaryDir folder;
        const QString data = folder.filePath(QStringLiteral("data/"));
        if (!missing) {
            const QList<QPair<const char*, QByteArray>> files = {
                {"mldefs/HTML 5.ini", "[%tags]\ndiv\n[DIV]\n#DIV\n#LOOP\nclass\n=\n"
                                      "[#LOOP]\n#DIV\n[%types]\n<t>=<t>\n"},
                {"phpfunc.ini", "garbage\n=x\nstrlen\nstrpos=int strpos(\n"},
                {"phpfunc_names.ini", "strlen\nstrpos\nstr_replace\n"},
                {"phpfunc_show.ini", "only one line\n"},
                {"phpvar.ini", "[Constants]\n=\n[GlobalVar]\n$\n"},
                {"smarty.ini", "[%tags]\nforeach\n[foreach]\nfrom\n=\nitem=<\n[%modifiers]\n=\n"},
                {"cssdefs/CSS Actual.ini", "[%properties]\ncolor\n[color]\nvalue=<x>|<x>\n"
                                           "sub1=,\n[%types]\n<x>=<x>|<y>\n<y>=<x>\n"},
                {"phpobj.ini", "[%objects]\n\n[Broken\nx=\n"},
                {"javascr.ini", "[%objects]\ndocument\n[Document]\n=\n"}};
            for (const auto& [name, text] : files) {
                const QString path = data + QString::fromLatin1(name);
                QDir().mkpath(QFileInfo(path).path());
                WriteFile(path, text);
            }
        }
        SetProgramFolder(folder.path() + u'/');
        ResetPhpCompletionCaches();
        struct Case {
            const char* File;
            const char* Marked;
            char Key;
        } cases[] = {
            {"a.html", "<di|", '<'},         {"a.html", "<div |", ' '},
            {"a.html", "<div class=|", '='}, {"a.css", "a { color: |", ' '},
            {"a.tpl", "{foreach |}", ' '},   {"a.tpl", "{$x|}", '|'},
            {"a.php", "<?php\nstr|", 's'},   {"a.php", "<?php\n$x = new |", ' '},
            {"a.php", "<?php\n$|", '$'},     {"a.html", "<script>\ndocument.|\n</script>", '.'},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Marked);
            TChildForm* f = At(c.File, c.Marked);
            EXPECT_NO_THROW(Request(f, QChar::fromLatin1(c.Key), true));
            QString hint;
            bool allow = false;
            EXPECT_NO_THROW(TDocumentCompletion::Of(f)->EditorDisplayHint(hint, u'(', allow));
            Done(f);
        }
        // Nothing of the broken files is kept for the next requests.
        ResetPhpCompletionCaches();
    }
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
}

// Without a language list, the user's request lists the words of the text; typed keys open
// nothing there.
TEST_F(Completion, FallbackWordsOnlyOnRequest) {
    TChildForm* f = At("a.txt", "alpha beta\nal|");
    Request(f, u'a', false);
    EXPECT_FALSE(f->Editor()->PopupListVisible());
    Request(f, u'!', true);
    EXPECT_EQ(f->ACType, -1);
    f->Editor()->SetModified(false);
}

// Settings\AutoComplete off: keys open nothing, the templates' word is still reported.
TEST_F(Completion, CompletionSwitchedOff) {
    AppSettings.AutoComplete = false;
    TChildForm* f = At("a.php", "<?php\n$this->|");
    Request(f, u'>', false);
    EXPECT_FALSE(f->Editor()->PopupListVisible());
    QStringList strings;
    bool allow = false, filter = false;
    TDocumentCompletion::Of(f)->EditorAutoComplete(strings, QChar(), allow, filter);
    EXPECT_TRUE(allow);
    EXPECT_EQ(f->ACType, 99);
    f->Editor()->SetModified(false);
}

} // namespace

// A window freed directly (not closed) while its list is open, or just closed and waiting to be
// freed: the list comes back to its editor as that goes, nothing is inserted and nothing is
// left behind.
TEST_F(Completion, WindowFreedWithItsListOpen) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the list just closed" : "the list open");
        TChildForm* f = At("a.php", "<?php\nclass A { function go() {} }\n$a = new A();\n$a->|");
        ChildFormManager->SetActiveChild(f);
        Request(f, u'>', false);
        ASSERT_TRUE(f->Editor()->PopupListVisible());
        f->Editor()->ExecAutoCompleteNow(u'(');
        if (closed)
            TypeKeys(f->Editor(), QStringLiteral("{Esc}"));
        f->Editor()->SetModified(false);
        const int before = ChildFormManager->FormCount();
        delete f;
        EXPECT_EQ(CurrentPopup(), nullptr);
        EXPECT_EQ(ChildFormManager->FormCount(), before - 1);
        Settle();
        EXPECT_EQ(TPopupHooks::Count(), 0);
    }
}

// The main window freed with a document's list open: its windows go with it.
TEST_F(Completion, MainWindowFreedWithAListOpen) {
    TChildForm* f = At("a.php", "<?php\nclass A { function go() {} }\n$a = new A();\n$a->|");
    Request(f, u'>', false);
    ASSERT_TRUE(f->Editor()->PopupListVisible());
    f->Editor()->SetModified(false);
    FlagNoToAll = true;
    Window.reset();
    FlagNoToAll = false;
    EXPECT_EQ(CurrentPopup(), nullptr);
    Settle();
    EXPECT_EQ(TPopupHooks::Count(), 0);
}

// The same for a window of its own on the screen (not docked), whose list watches that window.
TEST_F(Completion, UndockedWindowFreedWithItsListOpen) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "the list just closed" : "the list open");
        auto* f = new TChildForm();
        f->FName = QStringLiteral("own.php");
        f->InitDocType(true);
        f->resize(600, 400);
        f->show();
        LoadMarked(*f->Editor(), QStringLiteral("<?php\nclass A { function go() {} }\n"
                                                "$a = new A();\n$a->|"));
        f->ResetCodeDataCache();
        InstallDocumentCompletion(*f);
        Request(f, u'>', false);
        ASSERT_TRUE(f->Editor()->PopupListVisible());
        if (closed)
            TypeKeys(f->Editor(), QStringLiteral("{Esc}"));
        f->Editor()->SetModified(false);
        delete f;
        EXPECT_EQ(CurrentPopup(), nullptr);
        Settle();
        EXPECT_EQ(TPopupHooks::Count(), 0);
    }
}
